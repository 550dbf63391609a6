/* A harmless stand-in for a DLL planted beside a user's kits: when any process loads it,
   it leaves a file named after itself in the folder VARNICK_MARKER_DIR names, and does
   nothing else. The planted-DLL check copies it under the names a program might look
   for and fails when any such file appears. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t self[MAX_PATH], folder[MAX_PATH], marker[2 * MAX_PATH];
    if (!GetModuleFileNameW(instance, self, MAX_PATH)) return TRUE;
    if (!GetEnvironmentVariableW(L"VARNICK_MARKER_DIR", folder, MAX_PATH)) return TRUE;
    const wchar_t* name = self;
    for (const wchar_t* c = self; *c; ++c) {
        if (*c == L'\\' || *c == L'/') name = c + 1;
    }
    wsprintfW(marker, L"%s\\%s.loaded", folder, name);
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, self, (DWORD)(lstrlenW(self) * sizeof(wchar_t)), &written, NULL);
        CloseHandle(file);
    }
    return TRUE;
}
