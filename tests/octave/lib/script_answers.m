function script_answers(varargin)
  % Queues the answers the scripted input() gives, in order, and forgets earlier prompts.
  global SCRIPTED_INPUT_ANSWERS SCRIPTED_INPUT_PROMPTS
  SCRIPTED_INPUT_ANSWERS = varargin;
  SCRIPTED_INPUT_PROMPTS = {};
end
