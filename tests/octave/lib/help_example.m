function code = help_example(help_file)
  % The example of a help file as runnable code: the lines after the "Example" heading that are
  % indented deeper than it, with the comment marker and the indentation removed. Empty when
  % the file has no example.
  text = fileread(help_file);
  % A class keeps its help inside the classdef block, indented: compare from the comment marker.
  lines = regexprep(strsplit(text, "\n"), '^\s+%', '%');
  code = '';
  start = find(! cellfun(@isempty, regexp(lines, '^%\s+Examples?\s*$', 'once')), 1);
  if isempty(start)
    return;
  end
  heading_indent = numel(regexp(lines{start}, '^%\s+', 'match', 'once'));
  body = {};
  for k = start + 1:numel(lines)
    indent = regexp(lines{k}, '^%\s+', 'match', 'once');
    if numel(indent) <= heading_indent || numel(strtrim(lines{k})) <= 1
      break;
    end
    body{end + 1} = lines{k}(numel(indent) + 1:end);
  end
  code = strjoin(body, "\n");
end
