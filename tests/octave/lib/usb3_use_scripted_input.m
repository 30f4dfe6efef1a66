function usb3_use_scripted_input()
  % Puts the scripted input() ahead of the host's own, so supopen's prompt takes its answers from
  % script_answers. Octave warns that the function shadows a built-in; that is the point here.
  folder = fullfile(fileparts(which('expect_error')), '..', 'scripted_input');
  warning('off', 'Octave:shadowed-function');
  addpath(folder);
end
