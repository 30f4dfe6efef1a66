function result = usb3_reopen()
  % Opens the bench's USB 3 bridge by its Description: {ok, handle, console text}.
  ok = 0; h = 0;
  text = evalc('[ok, h, description] = supopen(''FTDI SuperSpeed-FIFO Bridge'');');
  result = {ok, h, text};
end
