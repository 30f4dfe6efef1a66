%SUPHOLDS  Whether the D3XX driver still holds a USB 3 handle for its bridge.
%   [ok, held] = supholds(handle)
%   [ok, held] = supholds(handle, serial)
%
%   Reads the driver's device list and tells whether one of its bridges is open under this
%   handle. A handle stops being held when its bridge was closed, or opened again (supopen,
%   supopenindex or another SupBridge close the handle they find open). SUPBRIDGE asks this
%   when a call on its handle fails, and before it closes, so that an object whose bridge was
%   taken reports IsOpen false and closes quietly. The handle is only compared with the
%   list's, never passed to the driver. Nothing is printed on success.
%
%   With serial, held is true only when the bridge open under handle has that serial number:
%   a driver may give a closed handle's value to the next bridge opened, and that bridge is not
%   the one the handle was opened for. The bridge objects ask it so.
%
%   Inputs
%     serial  (optional) a character row of at most 16 bytes
%     handle  a handle from supopen or supopenindex: a real number of any numeric class,
%             truncated toward zero; a uint64 keeps all 64 bits
%
%   Outputs (both are required)
%     ok      1 when the list was read, otherwise 0 (one line names the driver call and its
%             status)
%     held    logical: the list shows a bridge open under handle; false when ok is 0
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    not one or two inputs
%     MATLAB:yprime:invalidNumOutputs   not exactly two outputs
%     supholds:notNumeric               handle is text, a cell, a struct...
%     supholds:complexInput             handle is complex
%     supholds:emptyInput               handle is empty
%     ftbridge:badArgument              serial is not a character row of at most 16 bytes
%                                       without a zero character
%
%   Example
%     [ok, h, name] = supopenindex(0);
%     [ok, held] = supholds(h);
%     ok = supshut(h);
%
%   See also SUPLIST, SUPOPENINDEX, SUPBRIDGE.
