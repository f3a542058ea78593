/* The host application interface: every suite the host serves.
 *
 * A suite is a C struct of function pointers, acquired through the basic
 * suite (HostTypes.h) by its name and version, the two constants beside each
 * struct. Every operation answers a HostErr (0 for success) and writes its
 * results through out-parameters, which it leaves untouched on failure.
 *
 * Texts are UTF-8 and zero-terminated unless a length is given. Objects the
 * host hands out (texts, paths, dictionaries, parameter blocks, artboard
 * lists and properties, profiles, match lists) are released through the
 * operation named beside them; handles of documents, art, menu items, timers
 * and notifiers belong to the host.
 */
#ifndef TESSALINE_HOST_HOSTSUITES_H
#define TESSALINE_HOST_HOSTSUITES_H

#include "HostTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- plug-in lifetime -------------------------------------------------- */

#define kHostAccessSuite "SP Access Suite"
#define kHostAccessSuiteVersion 3
typedef struct HostAccessSuite {
  /* Keeps the plug-in loaded while *access is held. */
  HostErr (*AcquirePlugin)(HostPluginRef plugin, HostAccessRef* access);
  HostErr (*ReleasePlugin)(HostAccessRef access);
} HostAccessSuite;

#define kHostPluginsSuite "SP Plug-ins Suite"
#define kHostPluginsSuiteVersion 6
typedef struct HostPluginsSuite {
  /* The name the host shows for the plug-in; the host copies the text. */
  HostErr (*SetPluginName)(HostPluginRef plugin, const char* name);
  /* *name stays valid until the next SetPluginName. */
  HostErr (*GetPluginName)(HostPluginRef plugin, const char** name);
} HostPluginsSuite;

#define kHostNotifierSuite "AI Notifier Suite"
#define kHostNotifierSuiteVersion 4
typedef struct HostNotifierSuite {
  /* Adds a notifier `name` for the notification `type` (kHostAppStartedNotifier,
   * ...); the host then calls the plug-in with caller "AI Notifier". */
  HostErr (*AddNotifier)(HostPluginRef plugin, const char* name, const char* type,
                         HostNotifierHandle* notifier);
} HostNotifierSuite;

#define kHostContextSuite "AI Context Suite"
#define kHostContextSuiteVersion 10
typedef struct HostContextSuite {
  /* Pushes the application context for `plugin`; every push is popped. */
  HostErr (*PushAppContext)(HostPluginRef plugin, HostAppContext* context);
  HostErr (*PopAppContext)(HostAppContext context);
} HostContextSuite;

#define kHostUserSuite "AI User Suite"
#define kHostUserSuiteVersion 21
typedef struct HostUserSuite {
  /* The host's name for the running application, as a new text object. */
  HostErr (*GetApplicationName)(HostUnicodeString* name);
} HostUserSuite;

/* Folder kinds of FindFolder. */
#define kHostFolderApplication 0 /* the folder of the host's executable */
#define kHostFolderTemporary 1   /* the temporary folder */

#define kHostFoldersSuite "AI Folders Suite"
#define kHostFoldersSuiteVersion 5
typedef struct HostFoldersSuite {
  /* One of the host's folders (kHostFolderApplication, ...) as a new path
   * object; another kind answers kHostBadParameterErr. */
  HostErr (*FindFolder)(int32_t kind, HostBoolean create, HostFilePath* folder);
} HostFoldersSuite;

#define kHostBlocksSuite "SP Blocks Suite"
#define kHostBlocksSuiteVersion 2
typedef struct HostBlocksSuite {
  /* kHostOutOfMemoryErr when the block cannot be had. */
  HostErr (*AllocateBlock)(size_t size, void** block);
  HostErr (*FreeBlock)(void* block);
} HostBlocksSuite;

#define kHostTimerSuite "AI Timer Suite"
#define kHostTimerSuiteVersion 5
typedef struct HostTimerSuite {
  /* A timer that calls the plug-in (caller "AI Timer", selector "AI Go") every
   * `period` host ticks of 1/60 s while it is active. New timers are inactive. */
  HostErr (*AddTimer)(HostPluginRef plugin, const char* name, int32_t period,
                      HostTimerHandle* timer);
  HostErr (*SetTimerActive)(HostTimerHandle timer, HostBoolean active);
} HostTimerSuite;

#define kHostRuntimeSuite "AI Runtime Suite"
#define kHostRuntimeSuiteVersion 14
typedef struct HostRuntimeSuite {
  /* The host application's major version (13, 14, 15, ...). */
  HostErr (*GetAppMajorVersion)(int32_t* major);
} HostRuntimeSuite;

/* ---- menus ------------------------------------------------------------- */

/* Menu item options. */
#define kHostMenuItemSeparator 4   /* the item is a separator line; its text is ignored */
#define kHostMenuItemWantsUpdate 1 /* the host sends "AI Update" before showing the item */

#define kHostMenuSuite "AI Menu Suite"
#define kHostMenuSuiteVersion 11
typedef struct HostMenuSuite {
  /* Adds an item under the menu group `group` (a host group such as
   * "Place Document" or one the plug-in added). `itemKey` names the item for
   * the host's own bookkeeping; `text` is the shown text (the host copies it). */
  HostErr (*AddMenuItem)(HostPluginRef plugin, const char* itemKey, const char* group,
                         HostUnicodeString text, int32_t options, HostMenuItemHandle* item);
  /* Adds the menu group `name` as the submenu of `parent`. */
  HostErr (*AddMenuGroupAsSubMenu)(const char* name, int32_t options, HostMenuItemHandle parent,
                                   HostMenuGroup* group);
  HostErr (*EnableItem)(HostMenuItemHandle item);
  HostErr (*DisableItem)(HostMenuItemHandle item);
} HostMenuSuite;

/* ---- texts and paths --------------------------------------------------- */

#define kHostUnicodeStringSuite "AI Unicode String Suite"
#define kHostUnicodeStringSuiteVersion 10
typedef struct HostUnicodeStringSuite {
  /* A new text object from `length` bytes of UTF-8 (-1: up to the zero). */
  HostErr (*FromUTF8)(const char* text, int32_t length, HostUnicodeString* string);
  /* Copies the text as UTF-8 into buffer[0..size) with a terminating zero when
   * it fits; *needed receives the byte length without the zero. A null buffer
   * only asks for the length. */
  HostErr (*ToUTF8)(HostUnicodeString string, char* buffer, int32_t size, int32_t* needed);
  HostErr (*Dispose)(HostUnicodeString string);
} HostUnicodeStringSuite;

#define kHostFilePathSuite "AI File Path Suite"
#define kHostFilePathSuiteVersion 8
typedef struct HostFilePathSuite {
  /* A new path object from its text. */
  HostErr (*FromText)(HostUnicodeString text, HostFilePath* path);
  /* The full path as a new text object. */
  HostErr (*ToText)(HostFilePath path, HostUnicodeString* text);
  HostErr (*Dispose)(HostFilePath path);
} HostFilePathSuite;

/* ---- documents --------------------------------------------------------- */

/* The host keeps a list of open documents, one of them current (the one the
 * user works in; a new or opened document becomes current). Each document
 * has a title, a file path (none while it is untitled), a page size, a list
 * of artboards (artboard 0 first), its art in paint order, its dictionary
 * and its working-space profiles, and a modified flag.
 *
 * Document handles stay valid while the document is open. Handles of every
 * kind are never reused, so a stale handle answers kHostBadParameterErr. */

#define kHostDocumentSuite "AI Document Suite"
#define kHostDocumentSuiteVersion 21
typedef struct HostDocumentSuite {
  /* kHostNoDocumentErr when no document is open. */
  HostErr (*GetCurrentDocument)(HostDocument* document);
  /* The document's file as a new path object (an untitled document has a
   * path of its title only). */
  HostErr (*GetDocumentFile)(HostDocument document, HostFilePath* file);
  /* Width (h) and height (v) of the page, in points. The page lies at
   * left 0, bottom 0 in document coordinates. */
  HostErr (*GetPageSize)(HostDocument document, HostRealPoint* size);
  HostErr (*SetModified)(HostDocument document, HostBoolean modified);
  /* A new reference to the document's dictionary (release it through the
   * dictionary suite). */
  HostErr (*GetDictionary)(HostDocument document, HostDictionary* dictionary);
  /* The working-space profiles (RGB, CMYK, grey); a null handle leaves that
   * one as it is. The document keeps its own copy of each profile, so the
   * caller may dispose of the handles afterwards. A profile whose colour
   * space is not the slot's answers kHostBadProfileErr and changes nothing. */
  HostErr (*SetWorkingSpaceProfiles)(HostDocument document, HostColorProfile rgb,
                                     HostColorProfile cmyk, HostColorProfile gray);
  /* Brings the document's internal state up to date before an action plays. */
  HostErr (*SyncDocument)(HostDocument document);
  HostErr (*RedrawDocument)(HostDocument document);
} HostDocumentSuite;

/* The record of a new document. Zero it, then set what is known; the members
 * after `height` are host settings the caller fills with the host's values.
 * The host keeps them with the document; whatever they say, a new document
 * starts with one artboard covering its page (left 0, top height, right
 * width, bottom 0). Width and height must lie in (0, 16384] points. */
typedef struct HostNewDocumentPreset {
  HostUnicodeString title; /* null or empty: the host names it */
  double width;            /* points */
  double height;
  int32_t colorMode;
  int32_t units;
  double bleed;
  int32_t previewMode;
  int32_t rasterResolution;
  int32_t transparencyGrid;
  int32_t artboardLayout;
  int32_t artboardRowsOrColumns;
  int32_t artboardCount;
} HostNewDocumentPreset;

#define kHostDocumentListSuite "AI Document List Suite"
#define kHostDocumentListSuiteVersion 12
typedef struct HostDocumentListSuite {
  /* Creates a document from `preset` and makes it the current document.
   * `presetName` may be empty; `dialogMode` 0 shows no dialog. */
  HostErr (*NewDocument)(const HostNewDocumentPreset* preset, const char* presetName,
                         int32_t dialogMode, HostDocument* document);
  /* The number of open documents, and the n-th of them (0: the oldest). */
  HostErr (*CountDocuments)(int32_t* count);
  HostErr (*GetNthDocument)(int32_t index, HostDocument* document);
} HostDocumentListSuite;

/* A dictionary maps keys to entries of one kind each: binary (a byte block)
 * or boolean. Setting an entry replaces whatever the key held. Every
 * document and every art object has its own dictionary, saved with the
 * document. */
#define kHostDictionarySuite "AI Dictionary Suite"
#define kHostDictionarySuiteVersion 10
typedef struct HostDictionarySuite {
  /* The key for `name`; the same name always gives the same key. */
  HostErr (*Key)(const char* name, HostDictKey* key);
  /* Reads a binary entry. With a null buffer only *size is set to the entry's
   * length; otherwise at most *size bytes are copied and *size is set to the
   * length copied. kHostNoSuchKeyErr when there is no binary entry. */
  HostErr (*GetBinaryEntry)(HostDictionary dictionary, HostDictKey key, void* buffer, size_t* size);
  HostErr (*SetBinaryEntry)(HostDictionary dictionary, HostDictKey key, const void* bytes,
                            size_t size);
  HostErr (*GetBooleanEntry)(HostDictionary dictionary, HostDictKey key, HostBoolean* value);
  HostErr (*SetBooleanEntry)(HostDictionary dictionary, HostDictKey key, HostBoolean value);
  /* Gives back a reference obtained from a GetDictionary operation. */
  HostErr (*Release)(HostDictionary dictionary);
} HostDictionarySuite;

/* ---- art --------------------------------------------------------------- */

/* Art types and paint orders (the ones the plug-in uses). */
#define kHostAnyArt 0
#define kHostPathArt 2
#define kHostPlaceAboveAll 5

/* User attribute bits. A guide is art the user sees as a guide line and
 * that is not printed or exported; the action "adobe_makeGuide" sets the bit
 * for the selected paths. */
#define kHostArtSelected 1
#define kHostArtLocked 2
#define kHostArtHidden 4
#define kHostArtGuide 0x40

/* One match rule: art of `type` (kHostAnyArt: every type) whose
 * user attributes masked with `whichAttr` equal `attr`. */
typedef struct HostArtMatch {
  int16_t type;
  int32_t whichAttr;
  int32_t attr;
} HostArtMatch;

#define kHostMatchingArtSuite "AI Matching Art Suite"
#define kHostMatchingArtSuiteVersion 7
typedef struct HostMatchingArtSuite {
  /* All art of the current document matching any of the rules.
   * *matches receives a host block of *count handles (null when none), which
   * the caller gives back through the MdMemory suite. */
  HostErr (*GetMatchingArt)(const HostArtMatch* rules, int16_t numRules, HostArt** matches,
                            int32_t* count);
  HostErr (*DeselectAll)(void);
} HostMatchingArtSuite;

#define kHostMdMemorySuite "AI MdMemory Suite"
#define kHostMdMemorySuiteVersion 3
typedef struct HostMdMemorySuite {
  /* Gives back a block the host handed out (a match list). */
  HostErr (*DisposeHandle)(void* handle);
} HostMdMemorySuite;

#define kHostArtSuite "AI Art Suite"
#define kHostArtSuiteVersion 21
typedef struct HostArtSuite {
  /* A new art object of `type` placed by `paintOrder` relative to `prep`
   * (null: the whole document). */
  /* The new art belongs to the current document (kHostNoDocumentErr when
   * there is none); a path starts with no segments, open. */
  HostErr (*NewArt)(int16_t type, int16_t paintOrder, HostArt prep, HostArt* art);
  /* kHostArtLockedErr for locked art. */
  HostErr (*DisposeArt)(HostArt art);
  HostErr (*GetArtUserAttr)(HostArt art, int32_t whichAttr, int32_t* attr);
  /* Sets the bits of `whichAttr` to those of `attr`. */
  HostErr (*SetArtUserAttr)(HostArt art, int32_t whichAttr, int32_t attr);
  /* A new reference to the art object's own dictionary. */
  HostErr (*GetDictionary)(HostArt art, HostDictionary* dictionary);
  HostErr (*GetArtType)(HostArt art, int16_t* type);
} HostArtSuite;

/* One path segment: anchor and the two control points. The curve from a
 * segment to the next is the cubic Bezier through p, out, next in, next p. */
typedef struct HostPathSegment {
  HostRealPoint p;
  HostRealPoint in;
  HostRealPoint out;
  HostBoolean corner;
} HostPathSegment;

#define kHostPathSuite "AI Path Suite"
#define kHostPathSuiteVersion 13
typedef struct HostPathSuite {
  HostErr (*SetPathSegmentCount)(HostArt path, int16_t count);
  /* Sets `count` segments from index `first`. */
  HostErr (*SetPathSegments)(HostArt path, int16_t first, int16_t count,
                             const HostPathSegment* segments);
  HostErr (*SetPathClosed)(HostArt path, HostBoolean closed);
  HostErr (*GetPathSegmentCount)(HostArt path, int16_t* count);
  /* Copies `count` segments from index `first` into `segments`. */
  HostErr (*GetPathSegments)(HostArt path, int16_t first, int16_t count, HostPathSegment* segments);
  HostErr (*GetPathClosed)(HostArt path, HostBoolean* closed);
} HostPathSuite;

/* Artboards of the current document. A list and a properties object are
 * snapshots: a changed rectangle reaches the document only through Update.
 * Rectangles are left, top, right, bottom in document coordinates (top
 * above bottom). */
#define kHostArtboardSuite "AI Artboard Suite"
#define kHostArtboardSuiteVersion 9
typedef struct HostArtboardSuite {
  HostErr (*GetArtboardList)(HostArtboardList* list);
  HostErr (*ReleaseArtboardList)(HostArtboardList list);
  HostErr (*CountArtboards)(HostArtboardList list, int32_t* count);
  /* A new properties object holding artboard `index`'s properties. */
  HostErr (*GetArtboardProperties)(HostArtboardList list, int32_t index, HostArtboardProps* props);
  HostErr (*DisposeArtboardProperties)(HostArtboardProps props);
  HostErr (*GetPosition)(HostArtboardProps props, HostRealRect* rect);
  HostErr (*SetPosition)(HostArtboardProps props, const HostRealRect* rect);
  /* Applies `props` to artboard `index`. */
  HostErr (*Update)(HostArtboardList list, int32_t index, HostArtboardProps props);
} HostArtboardSuite;

/* ---- actions ----------------------------------------------------------- */

/* A parameter block holds values under four-character keys, in the order
 * they were first set; setting a key again replaces its value in place.
 *
 * The actions the host plays:
 *   "adobe_makeGuide"   no parameters: every selected path of the current
 *                       document becomes a guide (kHostArtGuide).
 *   "adobe_saveACopyAs" writes a copy of the current document as a PDF file;
 *                       the document keeps its own path and modified flag.
 *     "name" string      the file to write (required)
 *     "frmt" string      "PDF File Format" (when given)
 *     "comp" enumerated  the PDF version: 19 1.3, 20 1.4, 21 1.5, 22 1.6,
 *                        23 1.7 (required)
 *     "btop" "bbtm" "blft" "brht"  real or integer: bleed on each side, in
 *                        points (0 when not given)
 *     The page is artboard 0 (the document's page on hosts of major version
 *     13 and below); the TrimBox is that rectangle, the MediaBox and BleedBox
 *     it grown by the bleeds; every art object but guides and hidden art is
 *     drawn. The other parameters are kept in the record of the action.
 * Any other name answers kHostNoSuchActionErr. */

/* Dialog modes of PlayAction. */
#define kHostDialogOn 1
#define kHostDialogNone 3

#define kHostActionManagerSuite "AI Action Manager Suite"
#define kHostActionManagerSuiteVersion 5
typedef struct HostActionManagerSuite {
  HostErr (*NewParamBlock)(HostActionParams* params);
  HostErr (*DisposeParamBlock)(HostActionParams params);
  /* Parameter keys are four-character codes (HOST_FOURCC). */
  HostErr (*SetInteger)(HostActionParams params, int32_t key, int32_t value);
  HostErr (*SetReal)(HostActionParams params, int32_t key, double value);
  HostErr (*SetBoolean)(HostActionParams params, int32_t key, HostBoolean value);
  HostErr (*SetString)(HostActionParams params, int32_t key, const char* value);
  /* An enumerated value: its display name and its integer value. */
  HostErr (*SetEnumerated)(HostActionParams params, int32_t key, const char* name, int32_t value);
  /* Plays the host action `name` ("adobe_makeGuide", "adobe_saveACopyAs", ...)
   * with the parameters (null: none). */
  HostErr (*PlayAction)(const char* name, int32_t dialogMode, HostActionParams params);
} HostActionManagerSuite;

/* ---- colour ------------------------------------------------------------ */

#define kHostColorConversionSuite "Override AI Color Conversion Suite"
#define kHostColorConversionSuiteVersion 9
typedef struct HostColorConversionSuite {
  /* A profile from the bytes of an ICC profile. */
  HostErr (*CreateProfileFromBytes)(const void* bytes, uint32_t length, HostColorProfile* profile);
  HostErr (*DisposeProfile)(HostColorProfile profile);
} HostColorConversionSuite;

#ifdef __cplusplus
}
#endif

#endif
