function result = usb2_reopen()
  % Opens the bench's USB 2 bridge by its Description: {ok, handle, console text}.
  ok = 0; h = 0;
  text = evalc('[ok, h, description] = hipopen(''Single RS232-HS'', 0);');
  result = {ok, h, text};
end
