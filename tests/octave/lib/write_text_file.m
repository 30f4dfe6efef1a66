function write_text_file(file, text)
  % Writes text to file byte for byte.
  fid = fopen(file, 'w');
  fwrite(fid, text, 'char');
  fclose(fid);
end
