function records = recording_records(file)
  % The call records of a recording file, decoded, as a cell row (record k at k).
  lines = recording_lines(file);
  records = cellfun(@jsondecode, lines(2:end), 'UniformOutput', false);
end
