function prompts = shown_prompts()
  % The prompts the scripted input() has shown since the last script_answers call.
  global SCRIPTED_INPUT_PROMPTS
  prompts = SCRIPTED_INPUT_PROMPTS;
  if isempty(prompts)
    prompts = {};
  end
end
