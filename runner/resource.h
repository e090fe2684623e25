#ifndef RUNNER_RESOURCE_H_
#define RUNNER_RESOURCE_H_

// Resource IDs of orvanehub.exe, shared by resources.rc and the code that loads them.

// The application icon group; the window class takes its icon from it.
#define IDI_APP_ICON 101

#endif  // RUNNER_RESOURCE_H_
