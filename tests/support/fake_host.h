// A fake of the host's MEX/MX calls that the commands, the links and the bench's simbench make,
// linked in place of Octave or MATLAB so the real sources run in a plain test program or fuzzer,
// on Linux and under wine alike. Arrays are plain records behind the host's opaque mxArray pointer (Octave's mex.h makes
// it void).
//   - mexErrMsgIdAndTxt ends the command as a host error does: Call catches it and reports the
//     identifier;
//   - the host function `input` answers from a script (AnswerPrompts) or a source function
//     (AnswerPromptsFrom) and records each prompt; an answer may be an interrupt, which unwinds
//     the command past its own clean-up, as Ctrl-C at the host's prompt does;
//   - arrays created uninitialised hold garbage (every byte 0xA5), not zeros;
//   - memory from mxCalloc, and arrays neither returned nor destroyed, are reclaimed when the call
//     ends, as the host does, and reported; so is a destroy of an array the command does not own.
//     A request beyond 256 MB gets no memory (a null pointer), as a host out of memory; more than
//     a million live arrays end the command with the host's error "MATLAB:nomem";
//   - mxFree of a block the host never handed out, or one made persistent, is a fault (faults.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host.h"

namespace fakehost {

using MexFunction = void (*)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// Inputs for Call, which takes ownership of them.
mxArray *Number(double value);           // 1x1 real double
mxArray *Text(const std::string &text);  // 1xn char
mxArray *Empty();                        // 0x0 real double

// A 1x1 struct output: its numeric (double, logical) and char fields.
struct StructOutput {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
};

struct Outcome {
    std::vector<std::vector<double>> outputs;  // numeric outputs' values (uint16 too), by slot
    std::vector<StructOutput> structs;         // 1x1 struct outputs' fields, by output slot
    std::vector<std::string> texts;            // char outputs' text, by output slot ("" otherwise);
                                               // for a struct output "Field=text;" for each char
                                               // field of each element, in order
    std::vector<size_t> elements;              // each output's number of elements
    // for a struct output, the text of each char field, element by element, field by field
    std::vector<std::vector<std::string>> fieldTexts;
    std::vector<bool> filled;        // whether the command set each output slot
    std::vector<mxClassID> classes;  // each filled slot's class, by output slot
    std::vector<size_t> rows;        // each filled slot's size, by output slot
    std::vector<size_t> columns;
    std::string console;               // everything printed with mexPrintf
    std::string errorId;               // the identifier of a host error, "" when none
    bool interrupted = false;          // an interrupt at a prompt unwound the command
    std::vector<std::string> prompts;  // prompts shown through `input`
    size_t unreleasedArrays = 0;       // arrays the host reclaimed for the command
    // mxCalloc (and mxArrayToString) blocks the host reclaimed, by address; freed already, so
    // only for telling which block it was.
    std::vector<const void *> unreleasedMemory;
    size_t strayDestroys = 0;  // mxDestroyArray of an input, or of an array already destroyed

    double Value(size_t slot) const { return outputs.at(slot).at(0); }
};

// Runs one command with nlhs output slots (the host provides at least one) and the inputs.
Outcome Call(MexFunction command, int nlhs, std::vector<mxArray *> inputs);

// Answers for the next prompts, in order, replacing the script before (an interrupt and a
// source included); a prompt with no answer left gets an empty answer.
void AnswerPrompts(const std::vector<double> &answers);

// The plug-in's lock (mexLock / mexUnlock) and the function it gave mexAtExit, which the host
// calls when it lets the plug-in go; RunAtExit calls it as the host's exit does.
bool Locked();
void RunAtExit();

// Ends the script in an interrupt: the first prompt after the answers are used up does not return
// but unwinds the command back to Call, which reports it as interrupted. It fires once.
void InterruptAfterAnswers();

// MATLAB's pending-interrupt query, libut's utIsInterruptPending, which plug-ins built for MATLAB
// ask (the Windows build): it answers no until it has been asked `queries` times more, then yes
// until the next call of this function or Reset; a negative count: never. Asked counts the
// queries since then.
void InterruptPendingAfter(long queries);
long InterruptQueries();

// What `input` may hand back, for a source of answers.
struct PromptAnswer {
    enum Kind { kNumber, kEmpty, kText, kTrappedError, kInterrupt } kind = kEmpty;
    double number = 0;
};
using PromptSource = PromptAnswer (*)();
// Every further prompt is answered by source (nullptr: by the script again).
void AnswerPromptsFrom(PromptSource source);

// For code called outside Call (a link's functions): the console text since the last Reset or
// Call, and the mxCalloc blocks held, of them those made persistent.
const std::string &Console();
size_t HostBlocksHeld();
size_t PersistentBlocks();
// Clears the console, the prompt script and the prompts; frees every block and array the host
// holds, persistent ones included.
void Reset();

}  // namespace fakehost
