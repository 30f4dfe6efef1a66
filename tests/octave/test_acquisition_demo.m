## The demo without the simulated bench: it must not touch a device unless confirmed. The bench
## is hidden behind a simbench.m that fails if called (so exist() finds no plug-in), while its
## stand-in libraries play the bridges attached; the real simbench, back on the path afterwards,
## shows what crossed. With the bench, the demo test (run_demo.cmake) runs it.

%!shared examples
%! examples = fullfile(fileparts(which('expect_error')), '..', '..', '..', 'examples');

%!function [result, text, plots] = demo_without_bench(varargin)
%!  hide = tempname();
%!  mkdir(hide);
%!  plots = tempname();
%!  write_text_file(fullfile(hide, 'simbench.m'), ...
%!    "function varargout = simbench(varargin)\n  error('test:benchCalled', 'the demo called simbench');\nend\n");
%!  addpath(hide);
%!  result = [];
%!  unwind_protect
%!    assert(exist('simbench', 'file'), 2);
%!    text = evalc('result = acquisition_demo(''OutputFolder'', plots, varargin{:});');
%!  unwind_protect_cleanup
%!    rmpath(hide);
%!    confirm_recursive_rmdir(false, 'local');
%!    rmdir(hide, 's');
%!  end_unwind_protect
%!  assert(exist('simbench', 'file'), 3);
%!endfunction

## Unconfirmed (no option, or 'RealDevice' false): the writes are described, nothing is sent and
## nothing is opened, no plot is made.
%!test
%! addpath(examples);
%! for options = {{}, {'RealDevice', false}}
%!   simbench('reset');
%!   [result, text, plots] = demo_without_bench(options{1}{:});
%!   assert(result.Ran, false);
%!   assert(isempty(result.usb3) && isempty(result.usb2));
%!   for part = {'the simulated bench is not here (no simbench on the path), so the demo would run on the bridges attached and WRITE to their devices:', ...
%!               'register 1 = 4660, read back', ...
%!               'the set-up registers 617 = 8256, 618 = 220, 619 = 2048 and the start code 616 = 39293, then 2048 FIFO entries read (supfifo)', ...
%!               'a block request (parameter 0 = 64, samples 0 to 2047, parameter 3 = 16399) (hipblock)', ...
%!               'the bridge''s bit mode: mask 255, mode 64', ...
%!               'Nothing was sent. To run it on these bridges: acquisition_demo(''RealDevice'', true).'}
%!     assert(! isempty(strfind(text, part{1})), 'missing "%s" in:\n%s', part{1}, text);
%!   end
%!   assert(isempty(strfind(text, 'demo finished')));
%!   assert(isempty(simbench('transcript', 'usb3')));
%!   assert(isempty(simbench('transcript', 'usb2')));
%!   assert(! exist(plots, 'dir'));
%! end

## Confirmed: it runs on the bridges attached (the stand-ins here), writes what it said it would
## and finishes with both plots.
%!test
%! addpath(examples);
%! simbench('reset');
%! [result, text, plots] = demo_without_bench('RealDevice', true);
%! assert(result.Ran, true);
%! assert(! isempty(strfind(text, 'demo finished')));
%! assert([result.usb3.Value, result.usb2.Value], [4660, 4660]);
%! assert(numel(result.usb3.Entries{1}), 2048);
%! assert(simbench('register', 'usb3', 1, 1), 4660);
%! assert(simbench('register', 'usb2', 1, 1), 4660);
%! assert(any(strcmp(usb2_wire_lines(), sprintf('W268997D\r'))));
%! assert(simbench('bridge', 1).bit_mode, 64);
%! assert(exist(fullfile(plots, 'usb3_acquisition.png'), 'file') == 2);
%! assert(exist(fullfile(plots, 'usb2_acquisition.png'), 'file') == 2);
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(plots, 's');

%!error <acquisition_demo takes the options>
%! addpath(examples);
%! acquisition_demo('Bogus', 1);
