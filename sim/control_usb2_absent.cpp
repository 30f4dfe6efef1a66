// Stands in for the USB 2 control verbs while the bench is built without its USB 2 side: no verb
// is a USB 2 verb, so the control plug-in reports each of them as unknown.
#include "control_verbs.h"

bool Usb2ControlVerb(const char *, int, mxArray *[], int, const mxArray *[]) {
    return false;
}
