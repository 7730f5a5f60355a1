// Linked into every executable of the sanitizer build only.
//
// LeakSanitizer reports at exit, after libraries such as the Mesa GL driver have been
// unloaded again: a leak inside one then shows as "<unknown module>" and no suppression
// can name it. Keeping every library loaded until exit lets the suppressions match the
// library a leak comes from, and gives symbolised stacks for reports from plug-ins.
extern "C" int dlclose(void *)
{
    return 0;
}
