/* The host application interface: basic types, result codes, the message
 * records and the basic suite.
 *
 * This is the C ABI between a host and a plug-in module. The host loads the
 * module, finds its entry through the module's property list
 * (PropertyList.h) and calls
 *
 *     HostErr PluginMain(const char* caller, const char* selector, void* message);
 *
 * `message` points to a record that starts with HostMessageData; the caller and
 * selector strings tell which record it is (HostMenuMessage for "AI Menu",
 * HostNotifierMessage for "AI Notifier", HostTimerMessage for "AI Timer", the
 * bare HostMessageData otherwise). Every other host service is a suite: a C
 * struct of function pointers acquired by name and version through the basic
 * suite of the message (HostSuites.h lists them all).
 *
 * Every call answers a 32-bit HostErr, 0 for success. A four-character code is
 * the 32-bit value whose big-endian bytes spell the characters, so '!MEM' is
 * 0x214D454D. Handles are opaque pointers owned by the host; the plug-in only
 * compares and passes them back.
 */
#ifndef TESSALINE_HOST_HOSTTYPES_H
#define TESSALINE_HOST_HOSTTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t HostErr;
typedef uint8_t HostBoolean; /* 0 false, anything else true */

#define HOST_FOURCC(a, b, c, d)                                                \
  ((int32_t)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
             ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

/* ---- result codes ------------------------------------------------------ */

#define kHostNoErr 0
/* Out of memory. */
#define kHostOutOfMemoryErr HOST_FOURCC('!', 'M', 'E', 'M')
/* Not implemented: the plug-in's own initialisation failed at startup. */
#define kHostUnimplementedErr HOST_FOURCC('!', 'I', 'M', 'P')
/* The call was not handled. A plug-in turns it into 0 before answering. */
#define kHostUnhandledMsgErr HOST_FOURCC('!', 'M', 'S', 'G')
/* An operation failed with an exception that carried no host code. */
#define kHostCantErr HOST_FOURCC('C', 'A', 'N', 'T')
/* Answer to a cache purge when caches were flushed. */
#define kHostCachesFlushed HOST_FOURCC('p', 'F', 'l', 's')
/* A parameter the host cannot use (a null pointer, an unknown handle). */
#define kHostBadParameterErr HOST_FOURCC('P', 'A', 'R', 'M')
/* The basic suite has no suite of that name and version ('S' 'U' 'I' '?'):
 * the name is unknown, the version is not the one the host serves, or the
 * host was started without it. Answered by AcquireSuite. */
#define kHostSuiteMissingErr HOST_FOURCC('S', 'U', 'I', '?')
/* The operation exists in the interface, but the host build does not carry
 * it out ('N' 'B' 'l' 'd'); the call changes nothing and leaves its
 * out-parameters as they were. The stand-in host serves every operation and
 * no longer answers it. */
#define kHostNotInBuildErr HOST_FOURCC('N', 'B', 'l', 'd')
/* The current-document operations found no document open. */
#define kHostNoDocumentErr HOST_FOURCC('D', 'O', 'C', '?')
/* A dictionary has no entry under the key (or one of another kind). */
#define kHostNoSuchKeyErr HOST_FOURCC('K', 'E', 'Y', '?')
/* PlayAction was given an action name the host does not know. */
#define kHostNoSuchActionErr HOST_FOURCC('A', 'C', 'T', '?')
/* A file could not be read or written (an action writing a file). */
#define kHostFileErr HOST_FOURCC('F', 'I', 'L', 'E')
/* The bytes given as an ICC profile are not a profile the host can use. */
#define kHostBadProfileErr HOST_FOURCC('P', 'R', 'F', '?')
/* The art object is locked: unlock it (user attribute kHostArtLocked)
 * before disposing of it. */
#define kHostArtLockedErr HOST_FOURCC('L', 'O', 'C', 'K')

/* ---- handles ----------------------------------------------------------- */

typedef struct HostPluginOpaque* HostPluginRef;        /* the host's plug-in handle */
typedef struct HostAccessOpaque* HostAccessRef;        /* keeps a plug-in loaded */
typedef struct HostNotifierOpaque* HostNotifierHandle; /* one added notifier */
typedef struct HostAppContextOpaque* HostAppContext;   /* a pushed application context */
typedef struct HostTimerOpaque* HostTimerHandle;       /* one added timer */
typedef struct HostMenuItemOpaque* HostMenuItemHandle; /* one menu item */
typedef struct HostMenuGroupOpaque* HostMenuGroup;     /* one menu group */
typedef struct HostUnicodeOpaque* HostUnicodeString;   /* a host text object */
typedef struct HostFilePathOpaque* HostFilePath;       /* a host path object */
typedef struct HostDocumentOpaque* HostDocument;       /* one open document */
typedef struct HostDictionaryOpaque* HostDictionary;   /* a reference to a dictionary */
typedef struct HostDictKeyOpaque* HostDictKey;         /* an interned dictionary key */
typedef struct HostArtOpaque* HostArt;                 /* one art object */
typedef struct HostArtboardListOpaque* HostArtboardList;
typedef struct HostArtboardPropsOpaque* HostArtboardProps;
typedef struct HostActionParamsOpaque* HostActionParams; /* an action parameter block */
typedef struct HostColorProfileOpaque* HostColorProfile;

/* A point and a rectangle in document points (1/72 inch). Document
 * coordinates grow to the right (h) and upwards (v), as in PDF: a rectangle's
 * top is greater than its bottom. A new document of width W and height H has
 * its page, and its artboard 0, at left 0, top H, right W, bottom 0. */
typedef struct HostRealPoint {
  double h;
  double v;
} HostRealPoint;

typedef struct HostRealRect {
  double left;
  double top;
  double right;
  double bottom;
} HostRealRect;

/* ---- the basic suite --------------------------------------------------- */

/* Acquires and releases every other suite by name and version. An acquired
 * suite stays valid until it is released as often as it was acquired. */
typedef struct HostBasicSuite {
  /* *suite receives the suite's table. A name or version the host does not
   * serve answers kHostSuiteMissingErr and sets *suite to null. */
  HostErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  HostErr (*ReleaseSuite)(const char* name, int32_t version);
} HostBasicSuite;

/* ---- callers and selectors -------------------------------------------- */

#define kHostCallerInterface "SP Interface"
#define kHostSelStartup "Startup"
#define kHostSelShutdown "Shutdown"
#define kHostSelAbout "About"
#define kHostCallerAccess "SP Access"
#define kHostSelUnload "Unload"
#define kHostSelReload "Reload"
#define kHostCallerCache "SP Cache"
#define kHostSelPurge "Plug-in Purge"
#define kHostCallerProperties "SP Properties"
#define kHostSelAcquireProperty "Acquire"
#define kHostSelReleaseProperty "Release"
#define kHostCallerNotifier "AI Notifier"
#define kHostSelNotify "AI Notify"
#define kHostCallerMenu "AI Menu"
#define kHostCallerTimer "AI Timer"
#define kHostSelGo "AI Go"
#define kHostSelUpdate "AI Update"

/* The application notifications a plug-in can add notifiers for. */
#define kHostAppStartedNotifier "AI Application Started Notifier"
#define kHostAppShutdownNotifier "AI Application Shutdown Notifier"

/* ---- message records --------------------------------------------------- */

/* The check word of every message the host sends ('T' 'S' 'h' 'm'). */
#define kHostMessageCheckWord HOST_FOURCC('T', 'S', 'h', 'm')

/* The common header of every message. */
typedef struct HostMessageData {
  int32_t checkWord;           /* kHostMessageCheckWord */
  HostPluginRef self;          /* the host's handle for this plug-in */
  void* globals;               /* the plug-in's globals pointer: the host keeps it between calls */
  const HostBasicSuite* basic; /* acquires every other suite */
} HostMessageData;

/* Caller "AI Menu", selectors "AI Go" and "AI Update". */
typedef struct HostMenuMessage {
  HostMessageData d;
  HostMenuItemHandle menuItem; /* the chosen (or updated) item */
} HostMenuMessage;

/* Caller "AI Notifier", selector "AI Notify". */
typedef struct HostNotifierMessage {
  HostMessageData d;
  HostNotifierHandle notifier; /* the notifier the plug-in added */
  const char* type;            /* the notification, e.g. "AI Application Started Notifier" */
  void* notifyData;            /* null for the application notifications */
} HostNotifierMessage;

/* Caller "AI Timer", selector "AI Go". */
typedef struct HostTimerMessage {
  HostMessageData d;
  HostTimerHandle timer;
} HostTimerMessage;

/* The entry every plug-in module exports. */
typedef HostErr (*HostPluginEntry)(const char* caller, const char* selector, void* message);

#ifdef __cplusplus
}
#endif

#endif
