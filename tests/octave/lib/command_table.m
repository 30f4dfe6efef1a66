function commands = command_table(family)
  % The commands of commands.tsv at the top of the tree, in its order, as a struct row with the
  % fields name, family, sources (a cell row), help and links; paths are from the top of the tree.
  % With FAMILY ('usb3' or 'usb2'), only that family's. The tests that run over every command
  % take their list from here, so a command added to the table is in them at once.
  table = fullfile(fileparts(mfilename('fullpath')), '..', '..', '..', 'commands.tsv');
  lines = strsplit(fileread(table), "\n");
  lines = lines(! cellfun(@isempty, lines) & ! strncmp(lines, '#', 1));
  assert(strcmp(lines{1}, "name\tfamily\tsources\thelp\tlinks"), 'commands.tsv: no row of column names');
  commands = struct('name', {}, 'family', {}, 'sources', {}, 'help', {}, 'links', {});
  for k = 2:numel(lines)
    fields = strsplit(lines{k}, "\t");
    assert(numel(fields) == 5, 'commands.tsv: the row "%s" is not five fields', lines{k});
    commands(end + 1) = struct('name', fields{1}, 'family', fields{2}, ...
                               'sources', {strsplit(fields{3}, ' ')}, 'help', fields{4}, ...
                               'links', fields{5});
  end
  if nargin > 0
    commands = commands(strcmp({commands.family}, family));
  end
end
