function answer = input(prompt, varargin) %#ok<INUSD>
  % Answers the open commands' device-number prompt for SupBridge and HipBridge, which open a
  % bridge by its list number without asking the user. This folder is on the path only while
  % such an open runs; the number to give is in the root's application data. Any other use of
  % input() meanwhile gets 0, which the open commands read as "quit".
  answer = 0;
  if isappdata(0, 'ftbridge_device_number')
    answer = getappdata(0, 'ftbridge_device_number');
  end
end
