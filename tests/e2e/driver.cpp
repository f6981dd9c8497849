// Drives the module's dialogs from the Wine tests: finds top-level windows by
// their exact title, presses buttons, reads and sets control texts, and tells
// the X window behind a dialog so that the test can take a screenshot.
//
//   sfxdriver COMMAND ARGS [COMMAND ARGS ...]
//
//   wait TITLE MS        until a visible window has the title (fails after MS)
//   gone TITLE MS        until no visible window has it
//   click TITLE ID       posts the button's command (ID 1 also closes message boxes)
//   text TITLE ID        prints the control's text (ID 0: the title)
//   settext TITLE ID S   sets it
//   enabled TITLE ID     prints 1 or 0
//   rect TITLE ID        prints left top width height on the screen (ID 0: the window)
//   exstyle TITLE ID     prints the extended style in hex
//   xid TITLE            prints the X window of the dialog
//   idle TITLE           returns when the dialog has handled its messages
//   controls TITLE       lists the children (for writing tests)
//   waittext TITLE ID S MS   until the control of a visible dialog shows a text
//                            that contains S
//   loadlib NAME         loads a library the way a careless program would
//   windows              lists every top-level window, hidden ones too (for
//                        finding out why a dialog did not appear)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Search {
  const char* title;
  HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM parameter) {
  Search* search = reinterpret_cast<Search*>(parameter);
  char text[512];
  if (!IsWindowVisible(window)) return TRUE;
  if (GetWindowTextA(window, text, sizeof(text)) <= 0 && search->title[0] != 0) return TRUE;
  if (strcmp(text, search->title) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

HWND Find(const char* title) {
  Search search = {title, nullptr};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindOrFail(const char* title) {
  HWND window = Find(title);
  if (window == nullptr) {
    fprintf(stderr, "sfxdriver: no window \"%s\"\n", title);
    exit(2);
  }
  return window;
}

HWND Control(HWND dialog, int id) {
  if (id == 0) return dialog;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) {
    fprintf(stderr, "sfxdriver: no control %d\n", id);
    exit(2);
  }
  return control;
}

bool WaitFor(const char* title, int ms, bool present) {
  DWORD start = GetTickCount();
  for (;;) {
    if ((Find(title) != nullptr) == present) return true;
    if (static_cast<int>(GetTickCount() - start) > ms) return false;
    Sleep(20);
  }
}

void Idle(HWND window) {
  DWORD_PTR result;
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
}

// The text of a control of a visible window titled `title`, or empty.
bool ControlTextContains(const char* title, int id, const char* part) {
  HWND dialog = Find(title);
  if (dialog == nullptr) return false;
  HWND control = id == 0 ? dialog : GetDlgItem(dialog, id);
  if (control == nullptr) return false;
  char text[4096] = {};
  SendMessageA(control, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  return strstr(text, part) != nullptr;
}

void PrintText(HWND window) {
  int length = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  char* text = static_cast<char*>(calloc(static_cast<size_t>(length) + 2, 1));
  SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(length) + 1, reinterpret_cast<LPARAM>(text));
  printf("%s\n", text);
  free(text);
}

BOOL CALLBACK PrintWindowLine(HWND window, LPARAM) {
  char cls[64], text[256];
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  GetClassNameA(window, cls, sizeof(cls));
  GetWindowTextA(window, text, sizeof(text));
  printf("%04lx\t%s\t%s\t%s\n", process, IsWindowVisible(window) ? "visible" : "hidden", cls, text);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  for (int i = 1; i < argc;) {
    const char* command = argv[i];
    auto need = [&](int n) {
      if (i + n >= argc) {
        fprintf(stderr, "sfxdriver: %s needs %d arguments\n", command, n);
        exit(2);
      }
    };
    if (strcmp(command, "wait") == 0 || strcmp(command, "gone") == 0) {
      need(2);
      bool present = command[0] == 'w';
      if (!WaitFor(argv[i + 1], atoi(argv[i + 2]), present)) {
        fprintf(stderr, "sfxdriver: window \"%s\" %s\n", argv[i + 1], present ? "did not appear" : "did not go");
        return 1;
      }
      if (present) Idle(Find(argv[i + 1]));
      i += 3;
    } else if (strcmp(command, "click") == 0) {
      need(2);
      HWND dialog = FindOrFail(argv[i + 1]);
      int id = atoi(argv[i + 2]);
      HWND control = GetDlgItem(dialog, id);
      // Posted, so that a long Install does not hold the driver.
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
      i += 3;
    } else if (strcmp(command, "text") == 0) {
      need(2);
      PrintText(Control(FindOrFail(argv[i + 1]), atoi(argv[i + 2])));
      i += 3;
    } else if (strcmp(command, "settext") == 0) {
      need(3);
      SendMessageA(Control(FindOrFail(argv[i + 1]), atoi(argv[i + 2])), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(argv[i + 3]));
      i += 4;
    } else if (strcmp(command, "enabled") == 0) {
      need(2);
      printf("%d\n", IsWindowEnabled(Control(FindOrFail(argv[i + 1]), atoi(argv[i + 2]))) ? 1 : 0);
      i += 3;
    } else if (strcmp(command, "rect") == 0) {
      need(2);
      RECT r;
      GetWindowRect(Control(FindOrFail(argv[i + 1]), atoi(argv[i + 2])), &r);
      printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
      i += 3;
    } else if (strcmp(command, "exstyle") == 0) {
      need(2);
      printf("%lx\n", static_cast<unsigned long>(
                          GetWindowLongPtrA(Control(FindOrFail(argv[i + 1]), atoi(argv[i + 2])), GWL_EXSTYLE)));
      i += 3;
    } else if (strcmp(command, "xid") == 0) {
      need(1);
      HWND dialog = FindOrFail(argv[i + 1]);
      Idle(dialog);
      printf("%llu\n", static_cast<unsigned long long>(
                           reinterpret_cast<UINT_PTR>(GetPropA(dialog, "__wine_x11_whole_window"))));
      i += 2;
    } else if (strcmp(command, "idle") == 0) {
      need(1);
      Idle(FindOrFail(argv[i + 1]));
      i += 2;
    } else if (strcmp(command, "controls") == 0) {
      need(1);
      HWND dialog = FindOrFail(argv[i + 1]);
      for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[64], text[256];
        RECT r;
        GetClassNameA(child, cls, sizeof(cls));
        GetWindowTextA(child, text, sizeof(text));
        GetWindowRect(child, &r);
        printf("%d\t%s\t%ld,%ld %ldx%ld\t%s\n", GetDlgCtrlID(child), cls, r.left, r.top, r.right - r.left,
               r.bottom - r.top, text);
      }
      i += 2;
    } else if (strcmp(command, "waittext") == 0) {
      need(4);
      DWORD start = GetTickCount();
      int ms = atoi(argv[i + 4]);
      while (!ControlTextContains(argv[i + 1], atoi(argv[i + 2]), argv[i + 3])) {
        if (static_cast<int>(GetTickCount() - start) > ms) {
          fprintf(stderr, "sfxdriver: \"%s\" did not show \"%s\"\n", argv[i + 1], argv[i + 3]);
          return 1;
        }
        Sleep(20);
      }
      Idle(Find(argv[i + 1]));
      i += 5;
    } else if (strcmp(command, "loadlib") == 0) {
      need(1);
      printf("%s\n", LoadLibraryA(argv[i + 1]) != nullptr ? "loaded" : "not loaded");
      i += 2;
    } else if (strcmp(command, "windows") == 0) {
      EnumWindows(PrintWindowLine, 0);
      i += 1;
    } else {
      fprintf(stderr, "sfxdriver: unknown command %s\n", command);
      return 2;
    }
  }
  return 0;
}
