%SUPLIST  The attached USB 3 bridges as data, without printing or prompting.
%   [ok, list] = suplist()
%
%   Reads the D3XX driver's device list and returns it, one element per bridge in the driver's
%   order. Nothing is printed on success, and nothing waits for a person: a script chooses the
%   bridge itself (by serial number, for boards that share a Description) and opens it with
%   SUPOPENINDEX, or lets SUPBRIDGE do both: SupBridge('Serial', list(k).SerialNumber).
%
%   Outputs (both are required)
%     ok    1 when the list was read (also when no bridge is attached), otherwise 0
%     list  1 x n struct array with the fields
%             Index         the driver's 0-based number of the bridge (supopen's menu shows
%                           Index + 1), what SUPOPENINDEX takes
%             Flags         the driver's flags (4: USB 3 speed, 2: USB 2 speed, 1: open)
%             Type, ID, LocId  the driver's device type, vendor and product ID, location
%             SerialNumber  text, at most 16 bytes; '' (0 x 0) when the record holds none
%             Description   text, at most 32 bytes; '' (0 x 0) when the record holds none
%             IsOpen        logical: the bridge is open (by this or another session)
%           1 x 0 (with the same fields) when no bridge is attached or ok is 0
%
%   ok is 0 when the driver could not build or fetch its list, or no memory was left for it;
%   one line names the driver call and its status, for example
%   "suplist: the driver's device list could not be built (FT_CreateDeviceInfoList = 4)."
%
%   Errors (raised before the driver is called)
%     MATLAB:yprime:invalidNumInputs    any input
%     MATLAB:yprime:invalidNumOutputs   not exactly two outputs
%
%   Example
%     [ok, list] = suplist();
%     serials = {list.SerialNumber};
%     free = list(~[list.IsOpen]);
%
%   See also SUPOPENINDEX, SUPBRIDGE, SUPOPEN, HIPLIST.
