// A fake of the host's MEX/MX calls that the commands make, linked in place of Octave or MATLAB so
// the real command sources run in a plain test program, on Linux and under wine alike. Arrays are
// plain records behind the host's opaque mxArray pointer (Octave's mex.h makes it void).
//   - mexErrMsgIdAndTxt ends the command as a host error does: Call catches it and reports the
//     identifier;
//   - the host function `input` answers from a script (AnswerPrompts) and records each prompt;
//   - memory from mxCalloc, and arrays neither returned nor destroyed, are reclaimed when the call
//     ends, as the host does, and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace fakehost {

using MexFunction = void (*)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// Inputs for Call, which takes ownership of them.
mxArray *Number(double value);           // 1x1 real double
mxArray *Text(const std::string &text);  // 1xn char
mxArray *Empty();                        // 0x0 real double

struct Outcome {
    std::vector<std::vector<double>> outputs;  // numeric outputs' values, by output slot
    std::vector<std::string> texts;            // char outputs' text, by output slot ("" otherwise)
    std::vector<bool> filled;                  // whether the command set each output slot
    std::string console;                       // everything printed with mexPrintf
    std::string errorId;                       // the identifier of a host error, "" when none
    std::vector<std::string> prompts;          // prompts shown through `input`
    size_t unreleasedArrays = 0;               // arrays the host reclaimed for the command
    size_t unreleasedMemory = 0;               // mxCalloc blocks the host reclaimed

    double Value(size_t slot) const { return outputs.at(slot).at(0); }
};

// Runs one command with nlhs output slots (the host provides at least one) and the inputs.
Outcome Call(MexFunction command, int nlhs, std::vector<mxArray *> inputs);

// Answers for the next prompts, in order; a prompt with no answer left gets an empty answer.
void AnswerPrompts(const std::vector<double> &answers);

}  // namespace fakehost
