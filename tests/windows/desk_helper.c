/* What the desktop tests need done as Windows does it:
 *   desk_helper new-console COMMAND-LINE  runs it in a console of its own, as Explorer and the
 *                                         Start menu start a console program; its exit status
 *   desk_helper open-folder DIR           lets everyone make files in DIR, and reads back
 *                                         whether the folder's access list kept that */
#include <windows.h>
/* After windows.h, which it needs. */
#include <aclapi.h>
#include <stdio.h>
#include <wchar.h>

static int new_console(wchar_t* command_line) {
  STARTUPINFOW start = {sizeof start};
  PROCESS_INFORMATION process;
  if (!CreateProcessW(NULL, command_line, NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL, NULL, &start,
                      &process)) {
    fprintf(stderr, "desk_helper: CreateProcess failed: %lu\n", GetLastError());
    return 120;
  }
  printf("%lu\n", process.dwProcessId);
  fflush(stdout);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 121;
  GetExitCodeProcess(process.hProcess, &status);
  return (int)status;
}

/* Whether the folder's list lets everyone make files in it. */
static int everyone_may_add(const wchar_t* dir) {
  PACL dacl = NULL;
  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (GetNamedSecurityInfoW(dir, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, &dacl, NULL,
                            &descriptor) != ERROR_SUCCESS)
    return -1;
  unsigned char everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  CreateWellKnownSid(WinWorldSid, NULL, everyone, &size);
  int found = 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace;
    if (GetAce(dacl, i, (void**)&ace) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid((PSID)&ace->SidStart, everyone) && (ace->Mask & FILE_ADD_FILE))
      found = 1;
  }
  LocalFree(descriptor);
  return found;
}

static int open_folder(wchar_t* dir) {
  PACL old = NULL, updated = NULL;
  PSECURITY_DESCRIPTOR descriptor = NULL;
  DWORD e = GetNamedSecurityInfoW(dir, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, &old,
                                  NULL, &descriptor);
  if (e != ERROR_SUCCESS) {
    fprintf(stderr, "desk_helper: GetNamedSecurityInfo: %lu\n", e);
    return 1;
  }
  EXPLICIT_ACCESS_W entry = {0};
  entry.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_GENERIC_READ;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = L"EVERYONE";
  e = SetEntriesInAclW(1, &entry, old, &updated);
  if (e == ERROR_SUCCESS)
    e = SetNamedSecurityInfoW(dir, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, updated,
                              NULL);
  LocalFree(updated);
  LocalFree(descriptor);
  if (e != ERROR_SUCCESS) {
    fprintf(stderr, "desk_helper: SetNamedSecurityInfo: %lu\n", e);
    return 1;
  }
  const int kept = everyone_may_add(dir);
  printf(kept == 1 ? "kept\n" : "lost\n");
  return kept == 1 ? 0 : 2;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && wcscmp(argv[1], L"new-console") == 0) return new_console(argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"open-folder") == 0) return open_folder(argv[2]);
  fprintf(stderr, "usage: desk_helper new-console COMMAND-LINE | open-folder DIR\n");
  return 2;
}
