function why = check_stream_positions(first, w0, w1, w2, w3)
  % Checks a block of entries of the bench's position pattern (set-up bit 31; sim/CONTROL.md)
  % against the stream positions it should hold: entry k (1-based) of the block is the entry at
  % position first + k - 1 (mod 2^48), its words 0-2 that position and word 3 their check word,
  % computed here on its own from the documented rule (rotate left by one and XOR, from 0xFFFF).
  % The rows may be uint16 or double. With no output a mismatch is an error
  % (check_stream_positions:mismatch) naming the first wrong entry and what it shows (entries lost
  % before it, an entry doubled or out of order, a word moved or corrupted); with an output, the
  % same text is returned ('' when every entry is right).
  n = numel(w0);
  why = '';
  if ! isequal(numel(w1), n) || ! isequal(numel(w2), n) || ! isequal(numel(w3), n)
    why = sprintf('the rows hold %d, %d, %d and %d entries', n, numel(w1), numel(w2), numel(w3));
  elseif n > 0
    w = {w0(:).', w1(:).', w2(:).', w3(:).'};
    for k = 1:4
      if ! isa(w{k}, 'uint16')
        w{k} = double(w{k});
        bad = find(w{k} != fix(w{k}) | w{k} < 0 | w{k} > 65535, 1);
        if ! isempty(bad)
          why = sprintf('word %d of entry %d is %g, not a 16-bit word', k - 1, bad, w{k}(bad));
          break;
        end
        w{k} = uint16(w{k});
      end
    end
    if isempty(why)
      held = double(w{1}) + 65536 * double(w{2}) + 4294967296 * double(w{3});
      due = mod(first + (0:n - 1), 2^48);
      rotl = @(x, b) bitor(bitshift(x, b), bitshift(x, b - 16));
      check = bitxor(bitxor(bitxor(uint16(65535), rotl(w{1}, 2)), rotl(w{2}, 1)), w{3});
      k = find(held != due | check != w{4}, 1);
      if ! isempty(k)
        at = sprintf('entry %d of the block (stream position %.0f)', k, due(k));
        if check(k) != w{4}(k)
          why = sprintf(['%s: check word %d where %d is due for its words %d %d %d ' ...
                         '(a word moved, swapped or corrupted)'], at, w{4}(k), check(k), ...
                        w{1}(k), w{2}(k), w{3}(k));
        elseif held(k) > due(k) && (k == n || held(k + 1) == held(k) + 1)
          why = sprintf('%s holds position %.0f: %.0f entries lost before it', at, held(k), ...
                        held(k) - due(k));
        elseif held(k) > due(k)
          why = sprintf('%s holds position %.0f out of order', at, held(k));
        else
          why = sprintf('%s holds position %.0f again or out of order', at, held(k));
        end
      end
    end
  end
  if nargout == 0 && ! isempty(why)
    error('check_stream_positions:mismatch', '%s', why);
  end
end
