function lines = recording_lines(file)
  % The lines of a recording file, without their newlines, as a cell row (the header first).
  text = fileread(file);
  lines = strsplit(text, "\n");
  if isempty(lines{end})
    lines(end) = [];
  end
end
