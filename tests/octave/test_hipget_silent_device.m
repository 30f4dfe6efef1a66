% hipget against a device that never answers: ten attempts of ten sends, each send followed by
% 10,000 queue polls without pause, then ok 0 and value 0 with nothing printed.

%!test
%! simbench('reset');
%! h = usb2_open_bridge();
%! simbench('reply', 1, [], 'always');
%! text = evalc('[ok, v] = hipget(h, 616);');
%! assert({ok, v, text}, {0, 0, ''});
%! lines = usb2_wire_lines();
%! assert(lines, repmat({['R2680123' char(13)]}, 1, 100));
%! [names, calls] = usb2_calls();
%! polls = calls(strcmp(names, 'FT_GetQueueStatus'));
%! % One query at the start of each attempt, then 10,000 polls after each of the 100 sends.
%! assert(sum([polls.repeat]), 10 + 100 * 10000);
%! assert(~any(strcmp(names, 'FT_Read')));
%! hipshut(h);
