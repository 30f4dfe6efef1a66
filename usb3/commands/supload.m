function [w0, w1, w2, w3, info] = supload(file, first, count)
  %SUPLOAD  Read back a file that supstream wrote: all of it, or a range of its entries.
  %   [w0, w1, w2, w3, info] = supload(file)
  %   [w0, w1, w2, w3, info] = supload(file, first, count)
  %
  %   Reads the raw little-endian uint16 data file that supstream('start', ..., file) wrote,
  %   four words an entry, and returns word 0 to word 3 of its entries as 1 x n uint16 rows.
  %   With FIRST and COUNT only entries FIRST to FIRST + COUNT - 1 (0-based) are read, so a
  %   file larger than memory is read piece by piece; a range that runs past the end gives the
  %   entries up to the end. COUNT may be Inf (to the end).
  %
  %   info is the side file FILE.json as a struct (format_version, setup, count, bridge,
  %   start_utc, end_utc, entries, seconds, ended, status), plus file_entries, the whole entries
  %   the data file holds; without a side file only file_entries is there. A file whose
  %   stream was cut off (the host died) holds every entry written until then, and its
  %   info.ended is '' (the side file of the start).
  %
  %   Errors
  %     supload:badArgument  FILE is not a character row, or FIRST / COUNT not whole numbers
  %                          >= 0 (COUNT may be Inf)
  %     supload:noFile       FILE cannot be opened
  %     supload:badSideFile  FILE.json is there but not JSON
  %
  %   Example
  %     [ok, h, name] = supopen('FTDI SuperSpeed-FIFO Bridge');
  %     file = [tempname() '.u16'];
  %     [ok, id] = supstream('start', h, 3932160, 300000, file);
  %     s = supstream('status', id);
  %     while s.running
  %       pause(0.1);
  %       s = supstream('status', id);
  %     end
  %     [w0, w1, w2, w3, info] = supload(file, 100000, 10);   % entries 100,000 to 100,009
  %     ok = supshut(h);
  %
  %   See also SUPSTREAM.
  if nargin ~= 1 && nargin ~= 3
    error('supload:badArgument', 'supload: give a file, or a file, a first entry and a count.');
  end
  if ~ischar(file) || ~(isrow(file) || isempty(file))
    error('supload:badArgument', 'supload: FILE must be a character row.');
  end
  if nargin == 1
    first = 0;
    count = Inf;
  end
  whole = @(v) isnumeric(v) && isscalar(v) && isreal(v) && v >= 0 && (v == fix(v) || v == Inf);
  if ~whole(first) || isinf(first) || ~whole(count)
    error('supload:badArgument', 'supload: FIRST and COUNT must be whole numbers >= 0.');
  end
  first = double(first);
  count = double(count);

  fid = fopen(file, 'r', 'ieee-le');
  if fid < 0
    error('supload:noFile', 'supload: cannot open %s.', file);
  end
  closer = onCleanup(@() fclose(fid));
  fseek(fid, 0, 'eof');
  entries = floor(ftell(fid) / 8);
  n = max(0, min(count, entries - first));
  data = zeros(4, 0, 'uint16');
  if n > 0
    fseek(fid, first * 8, 'bof');
    data = fread(fid, [4, n], 'uint16=>uint16');
  end
  w0 = data(1, :);
  w1 = data(2, :);
  w2 = data(3, :);
  w3 = data(4, :);

  if nargout > 4
    info = struct();
    side = [file '.json'];
    if exist(side, 'file') == 2
      try
        info = jsondecode(fileread(side));
      catch
        error('supload:badSideFile', 'supload: %s is not a JSON side file.', side);
      end
    end
    info.file_entries = entries;
  end
end
