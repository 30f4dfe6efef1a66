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
  %   The side file is checked: a JSON object with format "ftbridge supstream" and
  %   format_version 1. When a stream that ended counts other entries than the data file holds
  %   (the data file was cut, or belongs to another stream), supload warns
  %   (supload:entriesDiffer) and returns the data file's whole entries.
  %
  %   Errors
  %     supload:badArgument     FILE is not a character row, or FIRST / COUNT not whole
  %                             numbers >= 0 (COUNT may be Inf)
  %     supload:noFile          FILE cannot be opened
  %     supload:badSideFile     FILE.json is there but not a side file of supstream: not JSON,
  %                             not an object (a JSON array, say), another format, no version,
  %                             or larger than 1 MiB
  %     supload:unknownVersion  FILE.json is of a format version this supload does not know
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
    info = read_side_file([file '.json'], entries);
  end
end

function info = read_side_file(side, entries)
  % The side file as a struct, checked: a JSON object of this format, of a version this reader
  % knows. A side file is a few hundred bytes; one beyond 1 MiB is not read (it is no side file,
  % and decoding it could take any time).
  info = struct();
  if exist(side, 'file') ~= 2
    info.file_entries = entries;
    return;
  end
  about = dir(side);
  if isempty(about) || about(1).bytes > 2^20
    error('supload:badSideFile', 'supload: %s is not a supstream side file (too large).', side);
  end
  try
    info = jsondecode(fileread(side));
  catch
    error('supload:badSideFile', 'supload: %s is not a JSON side file.', side);
  end
  if ~isstruct(info) || ~isscalar(info) || ~isfield(info, 'format') || ...
     ~isequal(info.format, 'ftbridge supstream') || ~isfield(info, 'format_version') || ...
     ~isnumeric(info.format_version) || ~isscalar(info.format_version)
    error('supload:badSideFile', 'supload: %s is not a supstream side file.', side);
  end
  if info.format_version ~= 1
    error('supload:unknownVersion', ...
          'supload: %s is of format version %g; this supload reads version 1.', side, ...
          info.format_version);
  end
  info.file_entries = entries;
  % The side file of a stream that ended counts the file's entries; one still running (or cut
  % off) says "ended": "" and counts none yet.
  if isfield(info, 'ended') && ~isempty(info.ended) && isfield(info, 'entries') && ...
     ~isequal(info.entries, entries)
    warning('supload:entriesDiffer', ...
            'supload: %s counts %d entries, the data file holds %d.', side, info.entries, entries);
  end
end
