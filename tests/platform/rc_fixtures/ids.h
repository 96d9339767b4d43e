// Ids for good.rc: a header of the kind a program shares with its script.
#ifndef RC_FIXTURE_IDS_H
#define RC_FIXTURE_IDS_H

#define IDI_APP 101 /* the numbered icon */
#define IDM_OPEN 0x10
#define IDM_SAVE 017 // octal, as in C: 15
#define IDM_BASE 200
#define IDM_QUIT (IDM_BASE + 2)
#define IDM_SAME IDM_QUIT

#ifdef RC_FIXTURE_UNDEFINED
#define IDM_OPEN 999
#error not read
#else
#define IDM_HELP 300
#endif

#endif
