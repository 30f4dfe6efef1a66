% supstream when the disk does not keep up: a named pipe whose reader starts late stands in for
% a disk that stalls, so the file's ring (its read buffers) stays full. The stream ends with
% 'overrun' after 5 s of waiting, says so once, and every entry collected still reaches the
% file once the reader drains it.

%!test
%! if ~isunix() || system('command -v mkfifo > /dev/null') ~= 0
%!   return;
%! end
%! simbench('reset'); h = usb3_open_bridge();
%! simbench('set', 'fill_rate', 2e6);
%! folder = tempname();
%! mkdir(folder);
%! pipe = fullfile(folder, 'stream.u16');
%! copy = fullfile(folder, 'copy.u16');
%! assert(system(sprintf('mkfifo ''%s''', pipe)), 0);
%! % The reader opens the pipe at once and reads it only after 8 s.
%! system(sprintf('sh -c ''exec 3<"%s"; sleep 8; cat <&3 > "%s"'' &', pipe, copy));
%! [ok, id] = supstream('start', h, 70000, Inf, pipe, 131072);
%! assert(ok, 1);
%! started = tic;
%! text = '';
%! s = supstream('status', id);
%! while s.running && toc(started) < 30
%!   pause(0.05);
%!   text = [text evalc('s = supstream(''status'', id);')];
%! end
%! assert({s.running, s.ended, s.status}, {false, 'overrun', 0});
%! assert(toc(started) > 5, 'the stream gave the disk up after %.1f s', toc(started));
%! assert(text, sprintf(['   ---- supstream: the disk did not keep up with the stream to %s; ' ...
%!                       'it was ended after %d entries! ----\n'], pipe, s.entries));
%! % What the reader got: every entry collected, in order from the first; a pipe gets no side
%! % file.
%! pause(0.5);
%! [w0, ~, ~, w3] = supload(copy);
%! assert(numel(w0), s.entries);
%! assert(s.entries > 131072);
%! for first = 0:2^20:numel(w0) - 1
%!   n = min(2^20, numel(w0) - first);
%!   [p0, ~, ~, p3] = simbench('pattern', 70000, first, n);
%!   assert(double([w0(first + 1:first + n); w3(first + 1:first + n)]), [p0; p3]);
%! end
%! assert(exist([pipe '.json'], 'file'), 0);
%! supstream('stop', id);
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(folder, 's');
%! ok = supshut(h);
