/*
 * A user-space stand-in for the ALSA sequencer, loaded by alsa-lib through a private
 * ~/.asoundrc:
 *
 *     seq_type.nivstub { lib "/path/libnivora_seq_stub.so" open "_snd_seq_nivstub_open" }
 *     seq.!default { type nivstub }
 *     seq.!hw { type nivstub }
 *
 * Qtractor's engine refuses to start without a sequencer, and the test machines have no
 * /dev/snd/seq. This handle accepts a client, its ports, queues and subscriptions, swallows
 * every event written to it and never delivers one (its poll descriptor never becomes
 * readable). No MIDI is needed by the tests that use it.
 *
 * alsa-lib keeps the handle's layout and the operation table private, so they are declared
 * here as alsa-lib 1.2.8 to 1.2.9 lay them out (Debian 12 ships 1.2.8); 1.2.10 added fields
 * for MIDI 2.0, so the open function refuses any other version instead of corrupting memory.
 * The request structures are the kernel's (its sequencer UAPI header), which alsa-lib passes
 * through unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sound/asequencer.h>

/* Declared ahead so the operation table can take the handle type before the handle struct is laid
   out. */
typedef struct stub_seq stub_seq_t;

/* alsa-lib's operation table, in its order (32 entries). */
typedef struct {
    /* Entries are matched by position, not by name, so adding, dropping or moving one here sends
       every later call to the wrong function. */
    int (*close)(stub_seq_t *seq);
    int (*nonblock)(stub_seq_t *seq, int nonblock);
    int (*system_info)(stub_seq_t *seq, struct snd_seq_system_info *info);
    int (*get_client_info)(stub_seq_t *seq, struct snd_seq_client_info *info);
    int (*set_client_info)(stub_seq_t *seq, struct snd_seq_client_info *info);
    int (*create_port)(stub_seq_t *seq, struct snd_seq_port_info *port);
    int (*delete_port)(stub_seq_t *seq, struct snd_seq_port_info *port);
    int (*get_port_info)(stub_seq_t *seq, struct snd_seq_port_info *info);
    int (*set_port_info)(stub_seq_t *seq, struct snd_seq_port_info *info);
    int (*get_port_subscription)(stub_seq_t *seq, struct snd_seq_port_subscribe *sub);
    int (*subscribe_port)(stub_seq_t *seq, struct snd_seq_port_subscribe *sub);
    int (*unsubscribe_port)(stub_seq_t *seq, struct snd_seq_port_subscribe *sub);
    int (*query_port_subscribers)(stub_seq_t *seq, struct snd_seq_query_subs *subs);
    int (*get_queue_status)(stub_seq_t *seq, struct snd_seq_queue_status *status);
    int (*get_queue_tempo)(stub_seq_t *seq, struct snd_seq_queue_tempo *tempo);
    int (*set_queue_tempo)(stub_seq_t *seq, struct snd_seq_queue_tempo *tempo);
    int (*get_queue_timer)(stub_seq_t *seq, struct snd_seq_queue_timer *timer);
    int (*set_queue_timer)(stub_seq_t *seq, struct snd_seq_queue_timer *timer);
    int (*get_queue_client)(stub_seq_t *seq, struct snd_seq_queue_client *client);
    int (*set_queue_client)(stub_seq_t *seq, struct snd_seq_queue_client *client);
    int (*create_queue)(stub_seq_t *seq, struct snd_seq_queue_info *info);
    int (*delete_queue)(stub_seq_t *seq, struct snd_seq_queue_info *info);
    int (*get_queue_info)(stub_seq_t *seq, struct snd_seq_queue_info *info);
    int (*set_queue_info)(stub_seq_t *seq, struct snd_seq_queue_info *info);
    int (*get_named_queue)(stub_seq_t *seq, struct snd_seq_queue_info *info);
    ssize_t (*write)(stub_seq_t *seq, void *buf, size_t len);
    ssize_t (*read)(stub_seq_t *seq, void *buf, size_t len);
    int (*remove_events)(stub_seq_t *seq, struct snd_seq_remove_events *rmp);
    int (*get_client_pool)(stub_seq_t *seq, struct snd_seq_client_pool *info);
    int (*set_client_pool)(stub_seq_t *seq, struct snd_seq_client_pool *info);
    int (*query_next_client)(stub_seq_t *seq, struct snd_seq_client_info *info);
    int (*query_next_port)(stub_seq_t *seq, struct snd_seq_port_info *info);
} stub_ops_t;

/* alsa-lib's handle; it reads and frees these fields itself (snd_seq_close frees name, obuf,
 * ibuf, tmpbuf and the handle, so they come from malloc). */
struct stub_seq {
    /* Order and types must match alsa-lib's handle exactly, since alsa-lib reaches each field at
       its offset. */
    char *name;
    int type;
    int streams;
    int mode;
    int poll_fd;
    void *dl_handle;
    const stub_ops_t *ops;
    /* Holds this file's stub_state, which op_close frees. */
    void *private_data;
    /* The client number handed out at open; several ops compare addresses in requests with it. */
    int client;
    char *obuf;
    size_t obufsize;
    size_t obufused;
    char *ibuf;
    size_t ibufptr;
    size_t ibuflen;
    /* ibufsize counts events, not bytes, matching the calloc of that many snd_seq_event records at
       open. */
    size_t ibufsize;
    void *tmpbuf;
    size_t tmpbufsize;
};

/* The two open bits are tested against the streams argument at open; max_queues bounds both the
   queue bitmask and the queue count reported by op_system_info. */
enum {
    open_output = 1, /* SND_SEQ_OPEN_OUTPUT */
    open_input = 2,  /* SND_SEQ_OPEN_INPUT */
    obuf_size = 16 * 1024,
    ibuf_events = 500,
    max_queues = 8,
};

/* Per-handle state, reached through private_data and released together with its pipe in op_close. */
struct stub_state {
    int pipe_fds[2]; /* the read end is the poll descriptor; the write end stays silent */
    char client_name[64];
    /* next_port is one past the highest port number handed out or given; num_ports is a live count
       that deletion only lowers. */
    int next_port;
    int num_ports;
    unsigned queues_used; /* bit per queue id */
};

/* Shared by every handle in the process, so each open gets the next number starting at 128, and no
   number is reused. */
static int next_client = 128;

static struct stub_state *state_of(stub_seq_t *seq) {
    return seq->private_data;
}

/* Closes both pipe ends and frees the state; the handle and its buffers are left to alsa-lib's
   close. */
static int op_close(stub_seq_t *seq) {
    struct stub_state *st = state_of(seq);
    close(st->pipe_fds[0]);
    close(st->pipe_fds[1]);
    free(st);
    return 0;
}

static int op_nonblock(stub_seq_t *seq, int nonblock) {
    (void)seq;
    (void)nonblock;
    return 0;
}

/* Reports one current client and no current queues, whatever has been created. */
static int op_system_info(stub_seq_t *seq, struct snd_seq_system_info *info) {
    (void)seq;
    info->queues = max_queues;
    info->clients = 192;
    info->ports = 254;
    info->channels = 256;
    info->cur_clients = 1;
    info->cur_queues = 0;
    return 0;
}

/* Only this handle's own client number is known; any other number gives -ENOENT. */
static int op_get_client_info(stub_seq_t *seq, struct snd_seq_client_info *info) {
    struct stub_state *st = state_of(seq);
    if (info->client != seq->client) return -ENOENT;
    info->type = USER_CLIENT;
    memcpy(info->name, st->client_name, sizeof info->name);
    info->num_ports = st->num_ports;
    info->card = -1;
    info->pid = (int)getpid();
    return 0;
}

/* Copies the full 64-byte name and forces a terminator into the last byte, so a name without one
   is cut to 63 characters. */
static int op_set_client_info(stub_seq_t *seq, struct snd_seq_client_info *info) {
    struct stub_state *st = state_of(seq);
    memcpy(st->client_name, info->name, sizeof st->client_name);
    st->client_name[sizeof st->client_name - 1] = '\0';
    return 0;
}

/* Without SNDRV_SEQ_PORT_FLG_GIVEN_PORT the port gets next_port; with it, the caller's number
   stands and next_port moves past it. Example: next_port 2 and a given port 5 leave next_port at
   6. */
static int op_create_port(stub_seq_t *seq, struct snd_seq_port_info *port) {
    struct stub_state *st = state_of(seq);
    if (!(port->flags & SNDRV_SEQ_PORT_FLG_GIVEN_PORT)) port->addr.port = (unsigned char)st->next_port;
    if (port->addr.port >= st->next_port) st->next_port = port->addr.port + 1;
    port->addr.client = (unsigned char)seq->client;
    ++st->num_ports;
    return 0;
}

/* Lowers the count but never below zero; next_port is left alone, so op_get_port_info still finds
   a deleted port number. */
static int op_delete_port(stub_seq_t *seq, struct snd_seq_port_info *port) {
    struct stub_state *st = state_of(seq);
    (void)port;
    if (st->num_ports > 0) --st->num_ports;
    return 0;
}

/* A port exists if it belongs to this client and lies below next_port; nothing else about it is
   kept, so info comes back unchanged. */
static int op_get_port_info(stub_seq_t *seq, struct snd_seq_port_info *info) {
    if (info->addr.client != seq->client || info->addr.port >= state_of(seq)->next_port) return -ENOENT;
    return 0;
}

static int op_accept_port_info(stub_seq_t *seq, struct snd_seq_port_info *info) {
    (void)seq;
    (void)info;
    return 0;
}

static int op_accept_subscription(stub_seq_t *seq, struct snd_seq_port_subscribe *sub) {
    (void)seq;
    (void)sub;
    return 0;
}

/* Used for the get-subscription entry, so no subscription is ever found, while subscribe and
   unsubscribe succeed without recording anything. */
static int op_no_subscription(stub_seq_t *seq, struct snd_seq_port_subscribe *sub) {
    (void)seq;
    (void)sub;
    return -ENOENT;
}

static int op_query_port_subscribers(stub_seq_t *seq, struct snd_seq_query_subs *subs) {
    (void)seq;
    (void)subs;
    return -ENOENT;
}

/* A queue id is valid only if it lies from 0 to max_queues - 1 and op_create_queue set its bit;
   checking the range first keeps the shift below 8. */
static int valid_queue(stub_seq_t *seq, int queue) {
    return queue >= 0 && queue < max_queues && (state_of(seq)->queues_used & (1u << queue));
}

/* Any existing queue reads as stopped at tick and time zero, with no events pending. */
static int op_get_queue_status(stub_seq_t *seq, struct snd_seq_queue_status *status) {
    if (!valid_queue(seq, status->queue)) return -EINVAL;
    status->events = 0;
    status->tick = 0;
    status->time.tv_sec = 0;
    status->time.tv_nsec = 0;
    status->running = 0;
    status->flags = 0;
    return 0;
}

/* Fixed values for any existing queue: 96 ticks per quarter note, and a skew value equal to its
   base. */
static int op_get_queue_tempo(stub_seq_t *seq, struct snd_seq_queue_tempo *tempo) {
    if (!valid_queue(seq, tempo->queue)) return -EINVAL;
    tempo->tempo = 500000; /* 120 BPM */
    tempo->ppq = 96;
    tempo->skew_value = 0x10000;
    tempo->skew_base = 0x10000;
    return 0;
}

/* The tempo, timer, queue-client and queue-info setters store nothing; they only check that the
   queue exists. */
static int op_set_queue_tempo(stub_seq_t *seq, struct snd_seq_queue_tempo *tempo) {
    return valid_queue(seq, tempo->queue) ? 0 : -EINVAL;
}

static int op_get_queue_timer(stub_seq_t *seq, struct snd_seq_queue_timer *timer) {
    if (!valid_queue(seq, timer->queue)) return -EINVAL;
    timer->type = SNDRV_SEQ_TIMER_ALSA;
    return 0;
}

static int op_set_queue_timer(stub_seq_t *seq, struct snd_seq_queue_timer *timer) {
    return valid_queue(seq, timer->queue) ? 0 : -EINVAL;
}

static int op_get_queue_client(stub_seq_t *seq, struct snd_seq_queue_client *client) {
    if (!valid_queue(seq, client->queue)) return -EINVAL;
    client->used = 1;
    return 0;
}

static int op_set_queue_client(stub_seq_t *seq, struct snd_seq_queue_client *client) {
    return valid_queue(seq, client->queue) ? 0 : -EINVAL;
}

/* Takes the lowest free bit: if queues 0 and 2 exist and 1 was deleted, the next create returns 1;
   a ninth live queue gets -ENOMEM. */
static int op_create_queue(stub_seq_t *seq, struct snd_seq_queue_info *info) {
    struct stub_state *st = state_of(seq);
    for (int q = 0; q < max_queues; ++q) {
        if (st->queues_used & (1u << q)) continue;
        st->queues_used |= 1u << q;
        info->queue = q;
        info->owner = seq->client;
        return 0;
    }
    return -ENOMEM;
}

static int op_delete_queue(stub_seq_t *seq, struct snd_seq_queue_info *info) {
    if (!valid_queue(seq, info->queue)) return -EINVAL;
    state_of(seq)->queues_used &= ~(1u << info->queue);
    return 0;
}

static int op_get_queue_info(stub_seq_t *seq, struct snd_seq_queue_info *info) {
    if (!valid_queue(seq, info->queue)) return -EINVAL;
    info->owner = seq->client;
    return 0;
}

static int op_set_queue_info(stub_seq_t *seq, struct snd_seq_queue_info *info) {
    return valid_queue(seq, info->queue) ? 0 : -EINVAL;
}

static int op_get_named_queue(stub_seq_t *seq, struct snd_seq_queue_info *info) {
    (void)seq;
    (void)info;
    return -EINVAL;
}

/* Everything written is accepted and dropped (alsa-lib drains its buffer until this says all). */
static ssize_t op_write(stub_seq_t *seq, void *buf, size_t len) {
    (void)seq;
    (void)buf;
    return (ssize_t)len;
}

static ssize_t op_read(stub_seq_t *seq, void *buf, size_t len) {
    (void)seq;
    (void)buf;
    (void)len;
    return -EAGAIN;
}

static int op_remove_events(stub_seq_t *seq, struct snd_seq_remove_events *rmp) {
    (void)seq;
    (void)rmp;
    return 0;
}

/* Fixed pool figures, filled in for this client whatever the request asked for. */
static int op_get_client_pool(stub_seq_t *seq, struct snd_seq_client_pool *info) {
    info->client = seq->client;
    info->output_pool = 500;
    info->input_pool = 1000;
    info->output_room = 250;
    info->output_free = 500;
    info->input_free = 1000;
    return 0;
}

static int op_set_client_pool(stub_seq_t *seq, struct snd_seq_client_pool *info) {
    (void)seq;
    (void)info;
    return 0;
}

/* Enumeration finds no other clients and no ports of them. */
static int op_query_next_client(stub_seq_t *seq, struct snd_seq_client_info *info) {
    (void)seq;
    (void)info;
    return -ENOENT;
}

static int op_query_next_port(stub_seq_t *seq, struct snd_seq_port_info *info) {
    (void)seq;
    (void)info;
    return -ENOENT;
}

/* Initialised by position, one function for each of the 32 entries in stub_ops_t order. */
static const stub_ops_t stub_ops = {
    op_close,
    op_nonblock,
    op_system_info,
    op_get_client_info,
    op_set_client_info,
    op_create_port,
    op_delete_port,
    op_get_port_info,
    op_accept_port_info,
    op_no_subscription,
    op_accept_subscription,
    op_accept_subscription,
    op_query_port_subscribers,
    op_get_queue_status,
    op_get_queue_tempo,
    op_set_queue_tempo,
    op_get_queue_timer,
    op_set_queue_timer,
    op_get_queue_client,
    op_set_queue_client,
    op_create_queue,
    op_delete_queue,
    op_get_queue_info,
    op_set_queue_info,
    op_get_named_queue,
    op_write,
    op_read,
    op_remove_events,
    op_get_client_pool,
    op_set_client_pool,
    op_query_next_client,
    op_query_next_port,
};

/* The layout above is only right for alsa-lib 1.2.0 to 1.2.9. */
static int layout_matches(void) {
    /* Looks up the version function in what is already loaded, so no link to alsa-lib is needed,
       and a missing symbol or unparsable text counts as a mismatch. */
    const char *(*version)(void) = (const char *(*)(void))dlsym(RTLD_DEFAULT, "snd_asoundlib_version");
    unsigned major = 0, minor = 0, micro = 0;
    if (version == NULL || sscanf(version(), "%u.%u.%u", &major, &minor, &micro) != 3) return 0;
    return major == 1 && minor == 2 && micro < 10;
}

/* The entry point alsa-lib calls by the name given as open in the configuration; root and conf are
   not read. */
__attribute__((visibility("default"))) int _snd_seq_nivstub_open(stub_seq_t **handlep, const char *name,
                                                                 void *root, void *conf, int streams, int mode) {
    (void)root;
    (void)conf;
    *handlep = NULL;
    /* Checked before any allocation, so a refused version leaves nothing to free and the handle
       pointer null. */
    if (!layout_matches()) {
        fprintf(stderr, "nivora seq stub: unsupported alsa-lib version\n");
        return -ENXIO;
    }
    stub_seq_t *seq = calloc(1, sizeof *seq);
    struct stub_state *st = calloc(1, sizeof *st);
    /* free(NULL) does nothing, so one cleanup covers either allocation failing; the pipe is
       non-blocking and closed on exec. */
    if (seq == NULL || st == NULL || pipe2(st->pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        free(seq);
        free(st);
        return -ENOMEM;
    }
    /* The name uses next_client before it is incremented below, so it matches the client number
       this handle gets. */
    snprintf(st->client_name, sizeof st->client_name, "Client-%d", next_client);
    /* Output gets a byte buffer and input an array of ibuf_events events, each only if that stream
       was requested. */
    if (streams & open_output) seq->obuf = malloc(seq->obufsize = obuf_size);
    if (streams & open_input) {
        seq->ibufsize = ibuf_events;
        seq->ibuf = calloc(ibuf_events, sizeof(struct snd_seq_event));
    }
    /* A copy, since alsa-lib frees name on close; a null name stays null. */
    seq->name = name ? strdup(name) : NULL;
    seq->type = 0; /* SND_SEQ_TYPE_HW */
    seq->streams = streams;
    seq->mode = mode;
    /* The read end of a pipe that nothing writes to, so polling it never reports input. */
    seq->poll_fd = st->pipe_fds[0];
    seq->ops = &stub_ops;
    seq->private_data = st;
    seq->client = next_client++;
    *handlep = seq;
    return 0;
}

/* alsa-lib looks this marker up beside the open function to check the plug-in's interface
 * version ("_" + open function name + "_dlsym_seq_001"). */
__attribute__((visibility("default"))) char __snd_seq_nivstub_open_dlsym_seq_001;
