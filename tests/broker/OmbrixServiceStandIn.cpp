// A stand-in for the service library: its install export fails and it has no
// uninstall export, as a broken library would.
extern "C" __attribute__((visibility("default"))) int InstallService()
{
    return 0;
}
