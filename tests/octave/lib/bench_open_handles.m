function handles = bench_open_handles(family)
  % The handles of this family ('usb3' or 'usb2') that the bench's transcript shows opened and
  % not closed since the last clear: what the driver's side says is still open.
  T = simbench('transcript', family);
  handles = [];
  for k = 1:numel(T)
    if T(k).status ~= 0
      continue;
    end
    switch T(k).fn
      case {'FT_Create', 'FT_Open'}
        handles(end + 1) = T(k).handle;
      case 'FT_Close'
        handles(handles == T(k).handle) = [];
    end
  end
end
