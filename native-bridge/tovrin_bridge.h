/*
 * The native bridge library's C interface: a Unix-domain socket server with
 * length-prefixed framing, script evaluation over a configuration, and a
 * one-time initialisation. No C++ type crosses this interface.
 *
 * Every callback runs on the thread of the application's Qt event loop, in a
 * later turn than the call that caused it. Texts are UTF-8. A text handed
 * out through an `char **error` argument belongs to the caller, who frees it
 * with tovrin_bridge_free_text.
 */
#ifndef TOVRIN_BRIDGE_H
#define TOVRIN_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TOVRIN_BRIDGE_BUILDING)
#define TOVRIN_BRIDGE_API __attribute__((visibility("default")))
#else
#define TOVRIN_BRIDGE_API
#endif

/* The interface text: everything a caller relies on. Its hash is compared at
 * load time, so a library built from another version of this header is
 * refused instead of being called with the wrong layout. */
#define TOVRIN_BRIDGE_INTERFACE                                                                                        \
    "tovrin_bridge/1;"                                                                                                 \
    "uint32 interface_hash();"                                                                                         \
    "int init(log(ctx,text),ctx);"                                                                                     \
    "void free_text(text);"                                                                                            \
    "server* ipc_bind(path,event(ctx,kind,has_peer,peer,data,size,reason),ctx,error*);"                                \
    "void ipc_retain(server*);void ipc_release(server*);"                                                              \
    "int ipc_send(server*,data,size,error*);"                                                                          \
    "void ipc_allow_peer(server*,int64 pid);"                                                                          \
    "int ipc_close(server*,error*);"                                                                                   \
    "void evaluate_script(script,config,uint32 cpu_ms,done(ctx,ok,text),ctx);"                                         \
    "kinds connected=0,message=1,disconnected=2,failed=3,stopped=4;frame=u32be length+bytes,max 64MiB"

/* FNV-1a over the interface text. */
static inline uint32_t tovrin_bridge_hash_text(const char *text)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)text; *p != 0; ++p) {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

enum tovrin_ipc_event_kind {
    TOVRIN_IPC_CONNECTED = 0,
    TOVRIN_IPC_MESSAGE = 1,
    TOVRIN_IPC_DISCONNECTED = 2,
    TOVRIN_IPC_FAILED = 3,
    /* The listening socket became unusable and the server stopped listening
     * on its own; no event follows. */
    TOVRIN_IPC_STOPPED = 4,
};

/* Frames longer than this close their connection. */
#define TOVRIN_BRIDGE_MAX_FRAME (64u * 1024u * 1024u)

typedef struct tovrin_ipc_server tovrin_ipc_server;

typedef void (*tovrin_bridge_log_fn)(void *ctx, const char *text);
/* One event of a server. `data`/`size` hold a message's bytes (kind message
 * only); `reason` is a disconnect's or failure's reason, or NULL. The peer
 * number is the connected process's pid. Pointers are valid during the call. */
typedef void (*tovrin_ipc_event_fn)(
    void *ctx, int kind, int has_peer, uint32_t peer, const char *data, size_t size, const char *reason);
/* ok != 0: `text` is the JSON text of the script's answer; else the error. */
typedef void (*tovrin_script_done_fn)(void *ctx, int ok, const char *text);

/* The hash of TOVRIN_BRIDGE_INTERFACE this library was built with. */
TOVRIN_BRIDGE_API uint32_t tovrin_bridge_interface_hash(void);
/* One-time initialisation; must run on the Qt event loop's thread after the
 * application object exists. The log function receives the library's own
 * diagnostics (for example rejected peers). A later call only replaces the
 * log function. Returns 0. */
TOVRIN_BRIDGE_API int tovrin_bridge_init(tovrin_bridge_log_fn log, void *ctx);
TOVRIN_BRIDGE_API void tovrin_bridge_free_text(char *text);

/* Binds a server on `path` (socket file 0600). Returns the server with one
 * reference, or NULL and an error text. Events go to `event` until close. */
TOVRIN_BRIDGE_API tovrin_ipc_server *tovrin_ipc_bind(
    const char *path, tovrin_ipc_event_fn event, void *ctx, char **error);
TOVRIN_BRIDGE_API void tovrin_ipc_retain(tovrin_ipc_server *server);
/* Drops one reference; the last one closes the server if still open. */
TOVRIN_BRIDGE_API void tovrin_ipc_release(tovrin_ipc_server *server);
/* Hands one whole frame to the connected peer. Returns 0, or -1 and an error. */
TOVRIN_BRIDGE_API int tovrin_ipc_send(tovrin_ipc_server *server, const char *data, size_t size, char **error);
/* Only a peer with this pid (and the server's uid) is announced; a peer that
 * connected before waits unannounced until its pid is allowed. */
TOVRIN_BRIDGE_API void tovrin_ipc_allow_peer(tovrin_ipc_server *server, int64_t pid);
/* Stops listening, closes every connection and removes the socket file. No
 * event follows. Returns 0, or -1 and an error. */
TOVRIN_BRIDGE_API int tovrin_ipc_close(tovrin_ipc_server *server, char **error);

/* Runs `script` over the configuration (JSON text) on a worker thread, with
 * a CPU-time limit in milliseconds (0: the default of 5000). */
TOVRIN_BRIDGE_API void tovrin_evaluate_script(
    const char *script, const char *config, uint32_t cpu_limit_ms, tovrin_script_done_fn done, void *ctx);

#ifdef __cplusplus
}
#endif

#endif
