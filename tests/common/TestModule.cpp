// Exists to be loaded: the module-path tests ask where it was loaded from.
extern "C" int OmbrixTestModuleMarker() { return 7; }
