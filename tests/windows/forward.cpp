// A DLL needs one object; everything it exports forwards to fakehost.dll (see CMakeLists.txt).
int ftbridge_forwarding_dll;
