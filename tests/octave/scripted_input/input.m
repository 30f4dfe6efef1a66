function answer = input(prompt, varargin)
  % Stands in for the host's input() so a test can answer a command's prompt. Answers are taken
  % in order from the global SCRIPTED_INPUT_ANSWERS (a cell array); every prompt shown is appended
  % to the global SCRIPTED_INPUT_PROMPTS. An answer that is the string 'error' raises an error,
  % as a user pressing Ctrl-C at the prompt would.
  global SCRIPTED_INPUT_ANSWERS SCRIPTED_INPUT_PROMPTS
  if isempty(SCRIPTED_INPUT_PROMPTS)
    SCRIPTED_INPUT_PROMPTS = {};
  end
  SCRIPTED_INPUT_PROMPTS{end + 1} = prompt;
  if isempty(SCRIPTED_INPUT_ANSWERS)
    error('scripted_input:noAnswer', 'no scripted answer left for the prompt');
  end
  answer = SCRIPTED_INPUT_ANSWERS{1};
  SCRIPTED_INPUT_ANSWERS(1) = [];
  if ischar(answer) && strcmp(answer, 'error')
    error('scripted_input:interrupted', 'the user interrupted the prompt');
  end
end
