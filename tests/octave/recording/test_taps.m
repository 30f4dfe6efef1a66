% The driver-call taps on their own: what a tap that cannot work says and answers, the default
% recording file, and the payload budget. Each session runs in a child octave-cli whose plug-ins
% are built against the taps (tap_child), so its stderr can be read.

%!shared work, usb3_name, usb2_name, sessions
%! work = getenv('FTBRIDGE_TEST_WORK');
%! usb3_name = 'FTDI SuperSpeed-FIFO Bridge';
%! usb2_name = 'Single RS232-HS';
%! % Each session prints its oks and how many calls reached the simulated library. An open
%! % command whose list call fails offers its menu: the answer 0 quits it.
%! sessions = struct( ...
%!   'usb3', sprintf(['script_answers(0); evalc(''[ok1, h, name] = supopen(''''%s''''); ok2 = supput(h, 1, 5); ok3 = supshut(h);''); ' ...
%!                    'printf(''result %%d %%d %%d %%d\\n'', ok1, ok2, ok3, numel(simbench(''transcript'', ''usb3'')));'], usb3_name), ...
%!   'usb2', sprintf(['script_answers(0); evalc(''[ok1, h, name] = hipopen(''''%s'''', 0); ok2 = hipput(h, 1, 5); ok3 = hipshut(h);''); ' ...
%!                    'printf(''result %%d %%d %%d %%d\\n'', ok1, ok2, ok3, numel(simbench(''transcript'', ''usb2'')));'], usb2_name));

%!test
%! % A target that is missing or cannot be loaded, or a recording that cannot be written, is one
%! % line on stderr, however many calls follow; every call then fails ("device not found" for the
%! % list and open calls, "other error" for the others) and none reaches the target.
%! lib = getenv('FTBRIDGE_TEST_LIB');
%! unwritable = fullfile(work, 'no_such_folder', 'recording.jsonl');
%! wrong = fullfile(lib, 'libftd2xx_sim.so');
%! itself = fullfile(lib, 'libftd3xx_tap.so');
%! failing = '; every driver call fails';
%! cases = {
%!   % family  variables                                              stderr line starts with ... and ends with
%!   'usb3', {'FTBRIDGE_TAP_D3XX_LIBRARY', ''},                       'ftd3xx_tap: FTBRIDGE_TAP_D3XX_LIBRARY is not set', failing
%!   'usb3', {'FTBRIDGE_TAP_D3XX_LIBRARY', '/nonexistent/libftd3xx.so'}, 'ftd3xx_tap: cannot load FTBRIDGE_TAP_D3XX_LIBRARY ''/nonexistent/libftd3xx.so'': ', failing
%!   'usb3', {'FTBRIDGE_TAP_D3XX_LIBRARY', wrong},                    ['ftd3xx_tap: ''' wrong ''' does not export FT_Create'], failing
%!   'usb3', {'FTBRIDGE_TAP_D3XX_LIBRARY', itself},                   ['ftd3xx_tap: FTBRIDGE_TAP_D3XX_LIBRARY ''' itself ''' is this tap, not the driver'], failing
%!   'usb3', {'FTBRIDGE_TAP_D3XX_FILE', unwritable},                  ['ftd3xx_tap: cannot write the recording ''' unwritable ''' (No such file or directory)'], failing
%!   'usb2', {'FTBRIDGE_TAP_D2XX_LIBRARY', ''},                       'ftd2xx_tap: FTBRIDGE_TAP_D2XX_LIBRARY is not set', failing
%!   'usb2', {'FTBRIDGE_TAP_D2XX_FILE', unwritable},                  ['ftd2xx_tap: cannot write the recording ''' unwritable ''' (No such file or directory)'], failing
%!   'usb2', {'FTBRIDGE_TAP_D2XX_BUDGET', 'lots'},                    'ftd2xx_tap: FTBRIDGE_TAP_D2XX_BUDGET must be a whole number of bytes, not ''lots''', failing
%!   % a blank, then a sign: once taken as 2^64 - 5
%!   'usb3', {'FTBRIDGE_TAP_D3XX_BUDGET', ' -5'},                     'ftd3xx_tap: FTBRIDGE_TAP_D3XX_BUDGET must be a whole number of bytes, not '' -5''', failing
%! };
%! for c = 1:rows(cases)
%!   [family, variables, starts, ends] = cases{c, :};
%!   label = sprintf('%s %s=%s', family, variables{:});
%!   [status, out, err] = tap_child(variables, sessions.(family));
%!   expect_equal(status, 0, label);
%!   result = sscanf(out(strfind(out, 'result'):end), 'result %d %d %d %d');
%!   expect_equal(result', [0, 0, 0, 0], label);
%!   said = strsplit(strtrim(err), "\n");
%!   said = said(strncmp(said, 'ft', 2));
%!   expect_equal(numel(said), 1, label);
%!   assert(strncmp(said{1}, starts, numel(starts)) && numel(said{1}) >= numel(ends) && ...
%!          strcmp(said{1}(end - numel(ends) + 1:end), ends), '%s: stderr said "%s"', label, said{1});
%! end

%!test
%! % With no file named, each tap records to a new file in the user's own folder in the temporary
%! % folder (made private), named after the tap, the time, the process and a random part, and says
%! % where once. A tap that gets no call writes nothing.
%! tmp = fullfile(work, 'tmp');
%! if exist(tmp, 'dir')
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(tmp, 's');
%! end
%! mkdir(tmp);
%! saved = fullfile(work, 'default_file.mat');
%! code = sprintf(['evalc(''[ok1, h, name] = hipopen(''''%s'''', 0); ok2 = hipshut(h);''); ' ...
%!                 'T = simbench(''transcript'', ''usb2''); save(''-binary'', ''%s'', ''T'', ''ok1'', ''ok2'');'], ...
%!                usb2_name, saved);
%! [status, out, err] = tap_child({'TMPDIR', tmp}, code);
%! assert(status == 0, '%s\n%s', out, err);
%! session = load(saved);
%! assert([session.ok1, session.ok2], [1, 1]);
%! folders = dir(fullfile(tmp, 'ftbridge-*'));
%! assert(numel(folders), 1);
%! own = fullfile(tmp, folders(1).name);
%! info = stat(own);
%! assert(strtrim(info.modestr), 'drwx------');
%! files = dir(fullfile(own, '*.jsonl'));
%! assert(numel(files), 1);
%! assert(~isempty(regexp(files(1).name, '^ftd2xx_tap-\d{8}-\d{6}-\d+-[0-9a-f]{16}\.jsonl$', 'once')), files(1).name);
%! file = fullfile(own, files(1).name);
%! info = stat(file);
%! assert(strtrim(info.modestr), '-rw-------');
%! said = strsplit(strtrim(err), "\n");
%! said = said(strncmp(said, 'ft', 2));
%! assert(said, {['ftd2xx_tap: recording to ' file]});
%! % The tap's times run on its own clock, the bench's on its own.
%! assert(isequal(rmfield(simbench('load_recording', file), 'time'), rmfield(session.T, 'time')));

%!test
%! % The payload budget: bytes handed over and delivered are kept until the budget is spent,
%! % their lengths always. A replay reaching a call whose delivered bytes were not kept cannot
%! % answer it and says why.
%! file = fullfile(work, 'budget_usb2.jsonl');
%! session = sprintf(['evalc(''[ok1, h, name] = hipopen(''''%s'''', 0); ok2 = hippins(h, 255, 64); ' ...
%!                    'ok3 = hipput(h, 1, 4660); [ok4, v] = hipget(h, 1); [ok5, w0, w1, w2, w3] = hipfifo(h, 14426176, 64); ok6 = hipshut(h);'');'], usb2_name);
%! saved = fullfile(work, 'budget.mat');
%! [status, out, err] = tap_child({'FTBRIDGE_TAP_D2XX_FILE', file; 'FTBRIDGE_TAP_D2XX_BUDGET', '100'}, ...
%!                                [session sprintf(' save(''-binary'', ''%s'', ''ok1'', ''ok5'', ''w0'');', saved)]);
%! assert(status == 0, '%s\n%s', out, err);
%! recorded = load(saved);
%! assert([recorded.ok1, recorded.ok5], [1, 1]);
%! records = recording_records(file);
%! kept = 0;
%! first_cut = 0;
%! for k = 1:numel(records)
%!   r = records{k};
%!   for field = {'out', 'in'}
%!     if isfield(r, field{1})
%!       assert(isfield(r, [field{1} '_len']));
%!       n = numel(r.(field{1})) / 2;
%!       kept += n;
%!       if n < r.([field{1} '_len']) && first_cut == 0
%!         first_cut = k;
%!       end
%!     end
%!   end
%! end
%! assert(kept, 100);
%! [~, H] = simbench('load_recording', file);
%! assert(H.payload_budget, 100);
%! % hipfifo's read of 64 entries is the call the budget ran out in.
%! assert([records{first_cut}.fn, ' ', num2str(records{first_cut}.in_len)], 'FT_Read 512');
%! simbench('reset');
%! simbench('replay', 'usb2', file);
%! eval(session);
%! assert([ok1, ok4, v, ok5], [1, 1, 4660, 0]);
%! S = simbench('replay_status', 'usb2');
%! assert([S.diverged, S.record], [true, first_cut]);
%! why = sprintf('(the recording kept only the first %d of the 512 bytes delivered (payload budget))', numel(records{first_cut}.in) / 2);
%! assert(S.came(end - numel(why) + 1:end), why);

%!test
%! % A host that unloads its plug-ins between commands (clear all) keeps one recording of the
%! % whole session: the tap stays loaded, so it does not start the file anew.
%! file = fullfile(work, 'clear_all_usb3.jsonl');
%! code = sprintf(['evalc(''[ok1, h, name] = supopen(''''%s'''');''); h3 = h; clear all; ' ...
%!                 'ok2 = supshut(simbench(''get'', ''usb3_handle_base''));'], usb3_name);
%! [status, out, err] = tap_child({'FTBRIDGE_TAP_D3XX_FILE', file}, code);
%! assert(status == 0, '%s\n%s', out, err);
%! records = recording_records(file);
%! fns = cellfun(@(r) r.fn, records, 'UniformOutput', false);
%! assert(fns([1, end]), {'FT_CreateDeviceInfoList', 'FT_Close'});
%! assert(cellfun(@(r) r.seq, records), 1:numel(records));

%!test
%! % Both taps named to one file: the tap that starts first records there; the other says so in
%! % one line and fails every call, rather than write over the first one's lines.
%! file = fullfile(work, 'one_file_both_taps.jsonl');
%! code = sprintf(['evalc(''[ok1, h3, name] = supopen(''''%s''''); [ok2, h2, name] = hipopen(''''%s'''', 0); ok3 = supshut(h3);''); ' ...
%!                 'printf(''result %%d %%d %%d %%d\\n'', ok1, ok2, ok3, numel(simbench(''transcript'', ''usb2'')));'], usb3_name, usb2_name);
%! [status, out, err] = tap_child({'FTBRIDGE_TAP_D3XX_FILE', file; 'FTBRIDGE_TAP_D2XX_FILE', file}, code);
%! assert(status == 0, '%s\n%s', out, err);
%! result = sscanf(out(strfind(out, 'result'):end), 'result %d %d %d %d');
%! assert(result', [1, 0, 1, 0]);
%! said = strsplit(strtrim(err), "\n");
%! said = said(strncmp(said, 'ft', 2));
%! assert(said, {['ftd2xx_tap: cannot write the recording ''' file ''' (another tap is writing it); every driver call fails']});
%! [T, H] = simbench('load_recording', file);
%! assert({H.family, T([1, end]).fn}, {'usb3', 'FT_CreateDeviceInfoList', 'FT_Close'});

%!test
%! % A host killed outright (SIGKILL: no exit handlers run) keeps every call that returned: the
%! % recording loads as the transcript of the session, nothing cut short.
%! file = fullfile(work, 'killed_usb2.jsonl');
%! saved = fullfile(work, 'killed.mat');
%! code = sprintf(['evalc(''[ok1, h, name] = hipopen(''''%s'''', 0); ok2 = hipput(h, 1, 4660); [ok3, v] = hipget(h, 1);''); ' ...
%!                 'T = simbench(''transcript'', ''usb2''); save(''-binary'', ''%s'', ''T'', ''ok1'', ''ok2'', ''ok3''); ' ...
%!                 'kill(getpid(), 9);'], usb2_name, saved);
%! [status, out, err] = tap_child({'FTBRIDGE_TAP_D2XX_FILE', file}, code);
%! assert(status != 0, 'the child was not killed:\n%s\n%s', out, err);
%! session = load(saved);
%! assert([session.ok1, session.ok2, session.ok3], [1, 1, 1]);
%! [T, H] = simbench('load_recording', file);
%! assert(isequal(rmfield(T, 'time'), rmfield(session.T, 'time')));
%! assert(H.cut_short, false);
