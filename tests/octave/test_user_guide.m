## The user guide lists every console line the commands print: each format string the sources
## of the commands, their links and platform/ (its headers too) hand to the console (or to a helper that prints
## it) must appear in docs/user-guide.md. Conversions (%d, %s, ...) match any text, so a line
## may be shown with its values filled in.

%!function root = source_root()
%!  root = fileparts(fileparts(fileparts(fileparts(which('expect_equal')))));
%!endfunction

%!function formats = console_formats(root)
%!  % String literals (adjacent ones joined) passed to mexPrintf or PrintIfFailed, and the prompt.
%!  formats = {};
%!  for folder = {'usb3', 'usb2', 'platform'}
%!    files = [glob(fullfile(root, folder{1}, '*', '*.cpp')); glob(fullfile(root, folder{1}, '*.cpp'));
%!             glob(fullfile(root, folder{1}, '*.h'))];
%!    for k = 1:numel(files)
%!      text = fileread(files{k});
%!      calls = regexp(text, '(?:mexPrintf|PrintIfFailed)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)', 'tokens');
%!      prompt = regexp(text, 'kPrompt = ("(?:[^"\\]|\\.)*")', 'tokens');
%!      for c = [calls, prompt]
%!        pieces = regexp(c{1}{1}, '"((?:[^"\\]|\\.)*)"', 'tokens');
%!        formats{end + 1} = strjoin(cellfun(@(p) p{1}, pieces, 'UniformOutput', false), '');
%!      end
%!    end
%!  end
%!endfunction

%!function pattern = line_pattern(format)
%!  % The printed line, without its surrounding blanks and line breaks, as a regular expression
%!  % in which every conversion matches any text of one line.
%!  line = strtrim(strrep(strrep(format, '\t', ' '), '\n', ' '));
%!  parts = regexp(line, '%[-0-9.]*(?:ll|l)?[a-zA-Z]', 'split');
%!  parts = cellfun(@(p) regexprep(p, '([\\\[\]\(\)\{\}\.\*\+\?\^\$\|])', '\\$1'), parts, ...
%!                  'UniformOutput', false);
%!  pattern = strjoin(parts, '[^\n]*');
%!endfunction

%!test
%! root = source_root();
%! formats = console_formats(root);
%! assert(numel(formats) > 80, 'only %d console formats found: the scan is broken', numel(formats));
%! guide = strrep(fileread(fullfile(root, 'docs', 'user-guide.md')), "\t", ' ');
%! missing = {};
%! for k = 1:numel(formats)
%!   pattern = line_pattern(formats{k});
%!   if ! isempty(regexprep(pattern, '[^A-Za-z]', '')) && isempty(regexp(guide, pattern, 'once'))
%!     missing{end + 1} = formats{k};
%!   end
%! end
%! assert(isempty(missing), 'the user guide lacks these console lines:\n%s', strjoin(missing, "\n"));

## The pattern of a line matches its printed form and not another line.
%!test
%! pattern = line_pattern('\t Timeout during hipfifo.\n');
%! assert(! isempty(regexp('x Timeout during hipfifo. y', pattern, 'once')));
%! assert(isempty(regexp('Timeout during hipblock.', pattern, 'once')));
%! pattern = line_pattern('   ---- %s: %lld entries requested, %s %u! ----\n');
%! assert(! isempty(regexp('---- supfifo: 70000 entries requested, at most 65535! ----', pattern, 'once')));
