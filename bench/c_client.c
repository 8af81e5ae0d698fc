/* The plain C yardstick: what a C programmer would write to do dornick's work, and to read a big
 * server list or a stream of events. One receive buffer that grows, memchr for the line ends,
 * memcmp for the keys, values unescaped in place, nothing allocated per record.
 *
 *   c_client run SETTINGS         a whole run: the settings from SETTINGS ([Settings]: Host, Port,
 *                                 User, Pass, TimeToLive, Exclude, Goodbye, Nickname,
 *                                 StopReason), the same command lines and console bytes as dornick
 *   c_client list PORT            one "serverlist" on 127.0.0.1:PORT, every record read into an
 *                                 array; prints the count, a digest of the records and the time
 *   c_client events PORT COUNT    "servernotifyregister", then COUNT event lines read into
 *                                 records; prints the count, a digest and the time
 *   c_client --version
 *
 * What it does as dornick does: the greeting awaited before anything is sent; before each line
 * it writes, what the socket holds is taken without waiting, and a complete reply among it ends
 * the run (no line asked for it); console lines wait for the next progress text and go out with
 * it in one write; the settings file is looked at (a stat) at each read of Goodbye, Nickname and
 * StopReason, and read again when its stamp changed; a reply over 16 MiB ends the run, and so
 * does a list that names a server twice; after the stops the servers are listed once more, and
 * every server stopped must be there and offline. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "Digest.h"

#define MAX_REPLY (16u * 1024u * 1024u)
#define READ_ROOM (64u * 1024u)

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "c_client: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    exit(1);
}

static void* grow(void* block, size_t size) {
    void* bigger = realloc(block, size);
    if (!bigger) fail("out of memory", NULL);
    return bigger;
}

static int64_t now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

/* ---- Console: lines wait for the next progress text and go out with it in one write ---- */

static char console[8192];
static size_t console_len;

static void console_flush(void) {
    size_t done = 0;
    while (done < console_len) {
        ssize_t n = write(STDOUT_FILENO, console + done, console_len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; /* nobody reads it: the run goes on without */
        done += (size_t)n;
    }
    console_len = 0;
}

static void console_add(const char* text, size_t size) {
    if (console_len + size > sizeof console) console_flush();
    if (size > sizeof console) size = sizeof console;
    memcpy(console + console_len, text, size);
    console_len += size;
}

static void progress(const char* text) {
    console_add(text, strlen(text));
    console_flush();
}

static void line(const char* text) {
    console_add(text, strlen(text));
    console_add("\r\n", 2);
    if (console_len >= 4096) console_flush();
}

/* ---- The connection: one receive buffer, replies found by their closing error line ---- */

struct conn {
    int fd;
    char* buf;
    size_t cap;
    size_t len;   /* bytes received */
    size_t pos;   /* start of what is not consumed yet */
    size_t line;  /* start of the line being looked at */
    size_t scan;  /* where the search for its end goes on */
    int ok_reply; /* the last reply's error line said id=0 */
};

/* Room for READ_ROOM more bytes: what is consumed goes, the rest moves to the front. */
static void make_room(struct conn* c) {
    if (c->cap - c->len >= READ_ROOM) return;
    if (c->pos > 0) {
        memmove(c->buf, c->buf + c->pos, c->len - c->pos);
        c->len -= c->pos;
        c->line -= c->pos;
        c->scan -= c->pos;
        c->pos = 0;
    }
    if (c->cap - c->len >= READ_ROOM) return;
    while (c->cap - c->len < READ_ROOM) c->cap = c->cap ? 2 * c->cap : 2 * READ_ROOM;
    c->buf = grow(c->buf, c->cap);
}

static void receive(struct conn* c) {
    make_room(c);
    for (;;) {
        ssize_t n = recv(c->fd, c->buf + c->len, c->cap - c->len, 0);
        if (n > 0) {
            c->len += (size_t)n;
            if (c->len - c->pos > MAX_REPLY) fail("reply larger than 16 MiB", NULL);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        fail("receive", n == 0 ? "the server closed the connection" : strerror(errno));
    }
}

/* The end of the next complete line from c->line on (LF CR), or 0. */
static size_t line_end(struct conn* c) {
    while (c->scan < c->len) {
        const char* lf = memchr(c->buf + c->scan, '\n', c->len - c->scan);
        if (!lf) {
            c->scan = c->len;
            return 0;
        }
        size_t at = (size_t)(lf - c->buf);
        if (at + 1 == c->len) {
            c->scan = at; /* the CR may still come */
            return 0;
        }
        c->scan = at + 1;
        if (c->buf[at + 1] == '\r') return at + 2;
    }
    return 0;
}

/* The end of the reply that begins at c->pos once its error line is there, else 0. Lines
 * before it are its data (or, before the first reply, the rest of the greeting). */
static size_t reply_end(struct conn* c) {
    size_t end;
    while ((end = line_end(c)) != 0) {
        size_t start = c->line;
        c->line = c->scan = end;
        if (end - start >= 7 && memcmp(c->buf + start, "error ", 6) == 0) {
            c->ok_reply = end - start >= 12 && memcmp(c->buf + start + 6, "id=0", 4) == 0 &&
                          (c->buf[start + 10] == ' ' || c->buf[start + 10] == '\n');
            return end;
        }
    }
    return 0;
}

static void consume(struct conn* c, size_t end) {
    c->pos = end;
    if (c->pos == c->len) c->pos = c->len = c->line = c->scan = 0;
}

static void connect_to(struct conn* c, const char* host, long port) {
    char service[16];
    struct addrinfo hints, *found, *a;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    snprintf(service, sizeof service, "%ld", port);
    int error = getaddrinfo(host, service, &hints, &found);
    if (error != 0) {
        char text[512];
        snprintf(text, sizeof text,
                 "TNetworkError: Der Host \xE2\x80\x9E%s\xE2\x80\x9C konnte nicht aufgel\xC3\xB6st "
                 "werden: %s",
                 host, gai_strerror(error));
        line(text);
        console_flush();
        exit(1);
    }
    c->fd = -1;
    for (a = found; a && c->fd < 0; a = a->ai_next) {
        c->fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (c->fd < 0) continue;
        if (connect(c->fd, a->ai_addr, a->ai_addrlen) == 0) break;
        error = errno;
        close(c->fd);
        c->fd = -1;
        errno = error;
    }
    freeaddrinfo(found);
    if (c->fd < 0) {
        char text[512];
        snprintf(text, sizeof text,
                 "TNetworkError: Die Verbindung zu \xE2\x80\x9E%s\xE2\x80\x9C, Port %ld, konnte "
                 "nicht hergestellt werden: %s",
                 host, port, strerror(errno));
        line(text);
        console_flush();
        exit(1);
    }
    int on = 1;
    struct timeval limit = {5, 0};
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    c->buf = NULL;
    c->cap = c->len = c->pos = c->line = c->scan = 0;
    /* Nothing goes to a peer that does not greet as ServerQuery. */
    size_t end;
    while ((end = line_end(c)) == 0) receive(c);
    if (end != 5 || memcmp(c->buf, "TS3", 3) != 0) fail("not a ServerQuery server", NULL);
    c->line = c->scan = end;
    consume(c, end);
}

/* What has arrived since the last reply, without waiting: a complete reply among it was asked
 * for by no line, and every later line would take the reply of the one before for its own. */
static void take_waiting(struct conn* c, const char* command) {
    for (;;) {
        make_room(c);
        ssize_t n = recv(c->fd, c->buf + c->len, c->cap - c->len, MSG_DONTWAIT);
        if (n > 0) {
            c->len += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; /* nothing more; a close shows to the next read */
    }
    if (reply_end(c)) fail("a reply nobody asked for came before", command);
}

/* Sends one line (its end is added here) and returns the start of its reply; *end is where
 * the reply ends. A refusal ends the run. */
static size_t exchange(struct conn* c, char* command, size_t size, size_t* end) {
    take_waiting(c, command);
    command[size] = '\n';
    command[size + 1] = '\r';
    size_t sent = 0;
    while (sent < size + 2) {
        ssize_t n = send(c->fd, command + sent, size + 2 - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("send", strerror(errno));
        sent += (size_t)n;
    }
    command[size] = '\0';
    while ((*end = reply_end(c)) == 0) receive(c);
    if (!c->ok_reply) fail("refused", command);
    return c->pos;
}

/* Ends the session as agreed: "quit", its reply, and then nothing but the server's close. */
static void quit(struct conn* c) {
    char cmd[8] = "quit";
    size_t end;
    exchange(c, cmd, 4, &end);
    consume(c, end);
    if (c->len > c->pos) fail("a reply nobody asked for came after", cmd);
    for (;;) {
        char byte;
        ssize_t n = recv(c->fd, &byte, 1, 0);
        if (n == 0) return;
        if (n < 0 && errno == EINTR) continue;
        fail(n > 0 ? "a reply nobody asked for came after" : "receive", n > 0 ? cmd : strerror(errno));
    }
}

/* ---- Text: escaping into a line, unescaping in place, numbers ---- */

static size_t append(char* out, size_t at, const char* text) {
    size_t n = strlen(text);
    memcpy(out + at, text, n);
    return at + n;
}

/* Each pair: the letter after the backslash, and the character it stands for. */
static const char escapes[][2] = {{'\\', '\\'}, {'/', '/'},  {'s', ' '},  {'p', '|'},
                                  {'a', '\a'},  {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                  {'r', '\r'},  {'t', '\t'}, {'v', '\v'}};
/* The same as tables by byte: the letter a character travels as, the character a letter stands
 * for; 0 for none. */
static char escape_letter[256], unescaped_char[256];

static void make_escape_tables(void) {
    for (size_t i = 0; i < sizeof escapes / sizeof escapes[0]; ++i) {
        escape_letter[(unsigned char)escapes[i][1]] = escapes[i][0];
        unescaped_char[(unsigned char)escapes[i][0]] = escapes[i][1];
    }
}

/* The escaped value at out + at; out has room for twice the value. */
static size_t append_escaped(char* out, size_t at, const char* value) {
    for (; *value; ++value) {
        char letter = escape_letter[(unsigned char)*value];
        if (letter) {
            out[at++] = '\\';
            out[at++] = letter;
        } else {
            out[at++] = *value;
        }
    }
    return at;
}

/* Unescapes text[0..size) where it stands; returns the new size. An unknown pair keeps its
 * backslash. */
static size_t unescape(char* text, size_t size) {
    char* slash = memchr(text, '\\', size);
    if (!slash) return size;
    size_t from = (size_t)(slash - text), to = from;
    while (from < size) {
        char c = text[from++];
        if (c == '\\' && from < size && unescaped_char[(unsigned char)text[from]])
            c = unescaped_char[(unsigned char)text[from++]];
        text[to++] = c;
    }
    return to;
}

/* A decimal integer, -1 when the text is none. */
static int64_t number(const char* text, size_t size) {
    int negative = size > 0 && text[0] == '-';
    size_t i = (size_t)negative;
    if (i == size || size - i > 18) return -1;
    int64_t value = 0;
    for (; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

/* Walks the fields of one record: *key and *value (value unescaped in place); 0 at its end. */
struct fields {
    char* at;
    char* end;
};

static int next_field(struct fields* f, char** key, size_t* key_size, char** value,
                      size_t* value_size) {
    while (f->at < f->end && *f->at == ' ') ++f->at;
    if (f->at >= f->end) return 0;
    char* blank = memchr(f->at, ' ', (size_t)(f->end - f->at));
    char* word_end = blank ? blank : f->end;
    char* eq = memchr(f->at, '=', (size_t)(word_end - f->at));
    *key = f->at;
    if (eq) {
        *key_size = (size_t)(eq - f->at);
        *value = eq + 1;
        *value_size = unescape(eq + 1, (size_t)(word_end - eq - 1));
    } else {
        *key_size = (size_t)(word_end - f->at);
        *value = word_end;
        *value_size = 0;
    }
    f->at = word_end;
    return 1;
}

/* Walks the records of a data line, separated by "|": *f the next one; 0 past the last. */
static int next_record(char** at, char* end, struct fields* f) {
    if (*at >= end) return 0;
    char* bar = memchr(*at, '|', (size_t)(end - *at));
    f->at = *at;
    f->end = bar ? bar : end;
    *at = f->end + 1;
    return 1;
}

#define KEY_IS(key, size, literal) \
    ((size) == sizeof(literal) - 1 && memcmp((key), (literal), sizeof(literal) - 1) == 0)

/* ---- Settings: read whole, looked at (a stat) at each read, read again once changed ---- */

struct settings {
    const char* path;
    struct stat stamp;
    char* text;
    const char *host, *user, *pass, *goodbye, *nickname, *stop_reason, *exclude;
    long port, ttl;
};

/* The keys whose value is text, and where each goes. */
static const struct {
    const char* name;
    size_t offset;
} text_keys[] = {{"Host", offsetof(struct settings, host)},
                 {"User", offsetof(struct settings, user)},
                 {"Pass", offsetof(struct settings, pass)},
                 {"Exclude", offsetof(struct settings, exclude)},
                 {"Goodbye", offsetof(struct settings, goodbye)},
                 {"Nickname", offsetof(struct settings, nickname)},
                 {"StopReason", offsetof(struct settings, stop_reason)}};

static char* trim(char* begin, char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    *end = '\0';
    return begin;
}

static void load_settings(struct settings* s) {
    int fd = open(s->path, O_RDONLY);
    if (fd < 0 || fstat(fd, &s->stamp) != 0) fail("settings", strerror(errno));
    s->text = grow(s->text, (size_t)s->stamp.st_size + 1);
    size_t size = 0;
    ssize_t n;
    while (size < (size_t)s->stamp.st_size &&
           (n = read(fd, s->text + size, (size_t)s->stamp.st_size - size)) > 0)
        size += (size_t)n;
    close(fd);
    s->text[size] = '\0';
    s->host = "localhost", s->user = "serveradmin", s->pass = "", s->goodbye = "";
    s->nickname = "", s->stop_reason = "", s->exclude = "";
    s->port = 10011, s->ttl = 84600;
    int in_section = 0;
    char* p = s->text;
    if (size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (*p) {
        char* end = p + strcspn(p, "\r\n");
        char* next = end + (*end == '\r' && end[1] == '\n' ? 2 : *end ? 1 : 0);
        char* text = trim(p, end);
        p = next;
        if (*text == ';' || *text == '\0') continue;
        if (*text == '[') {
            in_section = strcasecmp(text, "[Settings]") == 0;
            continue;
        }
        char* eq = strchr(text, '=');
        if (!in_section || !eq) continue;
        const char* key = trim(text, eq);
        char* value = trim(eq + 1, eq + 1 + strlen(eq + 1));
        size_t length = strlen(value);
        if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
            value[length - 1] = '\0';
            ++value;
        }
        for (size_t i = 0; i < sizeof text_keys / sizeof text_keys[0]; ++i)
            if (strcasecmp(key, text_keys[i].name) == 0)
                *(const char**)((char*)s + text_keys[i].offset) = value;
        if (strcasecmp(key, "Port") == 0) s->port = strtol(value, NULL, 0);
        if (strcasecmp(key, "TimeToLive") == 0) s->ttl = strtol(value, NULL, 0);
    }
}

/* The settings as the file holds them now: one stat, and a new read only when it changed. */
static const struct settings* fresh(struct settings* s) {
    struct stat now;
    if (stat(s->path, &now) != 0) fail("settings", strerror(errno));
    if (now.st_ino != s->stamp.st_ino || now.st_dev != s->stamp.st_dev ||
        now.st_size != s->stamp.st_size || now.st_mtim.tv_sec != s->stamp.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != s->stamp.st_mtim.tv_nsec ||
        now.st_ctim.tv_sec != s->stamp.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != s->stamp.st_ctim.tv_nsec)
        load_settings(s);
    return s;
}

static int excluded(const char* list, int64_t id) {
    while (*list) {
        char* end;
        long long entry = strtoll(list, &end, 10);
        if (end != list && entry == id) return 1;
        list = end + strcspn(end, ",");
        if (*list == ',') ++list;
    }
    return 0;
}

/* ---- The whole run ---- */

struct due {
    int64_t id;
    int64_t port;
};

/* A server of a list, for the checks of its ids. */
struct listed {
    int64_t id;
    int offline;
};

/* A command line with room for its escaped values and its end. */
static char* command_line(size_t values) {
    static char* text;
    static size_t cap;
    if (2 * values + 128 > cap) {
        cap = 2 * values + 128;
        text = grow(text, cap);
    }
    return text;
}

/* One step of the run: HEAD, then VALUE escaped (none when NULL), sent; its reply taken; " OK"
 * on the console. */
static void step(struct conn* c, const char* head, const char* value) {
    char* cmd = command_line(strlen(head) + (value ? strlen(value) : 0));
    size_t n = append(cmd, 0, head), end;
    if (value) n = append_escaped(cmd, n, value);
    exchange(c, cmd, n, &end);
    consume(c, end);
    line(" OK");
}

/* "serverlist" sent and its reply taken: the data line, [return, *data_end); *end is where the
 * reply ends. */
static char* list_servers(struct conn* c, size_t* end, char** data_end) {
    char* cmd = command_line(0);
    size_t reply = exchange(c, cmd, append(cmd, 0, "serverlist"), end);
    char* data = c->buf + reply;
    *data_end = memchr(data, '\n', *end - reply);
    return data;
}

static int by_id(const void* a, const void* b) {
    int64_t x = ((const struct listed*)a)->id, y = ((const struct listed*)b)->id;
    return (x > y) - (x < y);
}

/* The ids of a list sorted, so that a server listed twice ends the run, as in dornick. */
static void sort_listed(struct listed* servers, size_t count) {
    qsort(servers, count, sizeof *servers, by_id);
    for (size_t i = 1; i < count; ++i)
        if (servers[i].id == servers[i - 1].id) fail("a server listed twice", NULL);
}

/* The list once more after the stops: every server stopped must be listed, and offline. */
static void confirm_stops(struct conn* c, const struct due* due, size_t count) {
    size_t end;
    char* data_end;
    char* data = list_servers(c, &end, &data_end);
    struct listed* after = NULL;
    size_t listed = 0, cap = 0;
    struct fields f;
    for (char* record = data; next_record(&record, data_end, &f);) {
        if (listed == cap) after = grow(after, (cap = cap ? 2 * cap : 64) * sizeof *after);
        struct listed* r = &after[listed++];
        r->id = -1;
        r->offline = 0;
        char *key, *value;
        size_t key_size, value_size;
        while (next_field(&f, &key, &key_size, &value, &value_size)) {
            if (KEY_IS(key, key_size, "virtualserver_id"))
                r->id = number(value, value_size);
            else if (KEY_IS(key, key_size, "virtualserver_status"))
                r->offline = value_size == 7 && memcmp(value, "offline", 7) == 0;
        }
        if (r->id <= 0) fail("a listed server without an id", NULL);
    }
    consume(c, end);
    sort_listed(after, listed);
    for (size_t i = 0; i < count; ++i) {
        struct listed key = {due[i].id, 0};
        const struct listed* found = bsearch(&key, after, listed, sizeof *after, by_id);
        if (!found || !found->offline) fail("a stop not confirmed by the list", NULL);
    }
    free(after);
}

static int run(const char* path) {
    struct settings s = {.path = path};
    struct conn c;
    load_settings(&s);
    progress("Verbinden...");
    connect_to(&c, s.host, s.port);
    line(" OK");

    progress("Einloggen...");
    char* cmd = command_line(strlen(s.user) + strlen(s.pass));
    size_t n = append(cmd, 0, "login client_login_name=");
    n = append_escaped(cmd, n, s.user);
    n = append(cmd, n, " client_login_password=");
    n = append_escaped(cmd, n, s.pass);
    size_t end;
    exchange(&c, cmd, n, &end);
    consume(&c, end);
    line(" OK");

    progress("Hole Serverliste...");
    /* The data line ends at the first line end; the error line follows it. */
    char* data_end;
    char* data = list_servers(&c, &end, &data_end);
    struct due* due = NULL;
    struct listed* ids = NULL;
    size_t count = 0, cap = 0, listed = 0, ids_cap = 0;
    struct fields f;
    for (char* record = data; next_record(&record, data_end, &f);) {
        char *key, *value;
        size_t key_size, value_size;
        int64_t id = -1, port = -1, uptime = -1;
        int online = 0;
        while (next_field(&f, &key, &key_size, &value, &value_size)) {
            if (KEY_IS(key, key_size, "virtualserver_id"))
                id = number(value, value_size);
            else if (KEY_IS(key, key_size, "virtualserver_port"))
                port = number(value, value_size);
            else if (KEY_IS(key, key_size, "virtualserver_status"))
                online = value_size == 6 && memcmp(value, "online", 6) == 0;
            else if (KEY_IS(key, key_size, "virtualserver_uptime"))
                uptime = number(value, value_size);
        }
        if (id <= 0) fail("a listed server without an id", NULL);
        if (listed == ids_cap)
            ids = grow(ids, (ids_cap = ids_cap ? 2 * ids_cap : 64) * sizeof *ids);
        ids[listed].id = id;
        ids[listed++].offline = !online;
        if (online && uptime >= s.ttl && !excluded(s.exclude, id)) {
            if (count == cap) due = grow(due, (cap = cap ? 2 * cap : 64) * sizeof *due);
            due[count].id = id;
            due[count].port = port;
            ++count;
        }
    }
    consume(&c, end);
    sort_listed(ids, listed);
    free(ids);
    line(" OK");

    /* The settings are looked at anew for every server, so that an edit during a long run
     * counts: Goodbye and Nickname twice each, StopReason once, as dornick reads them. */
    char head[64];
    for (size_t i = 0; i < count; ++i) {
        snprintf(head, sizeof head, "Betrete Server auf Port %lld...", (long long)due[i].port);
        progress(head);
        snprintf(head, sizeof head, "use sid=%lld", (long long)due[i].id);
        step(&c, head, NULL);
        if (fresh(&s)->goodbye[0]) {
            if (fresh(&s)->nickname[0]) {
                progress("Benenne mich um...");
                step(&c, "clientupdate client_nickname=", fresh(&s)->nickname);
            }
            progress("Sende Abschiedsnachricht...");
            step(&c, "sendtextmessage targetmode=3 target=0 msg=", fresh(&s)->goodbye);
        }
        progress("Beende Server...");
        const char* reason = fresh(&s)->stop_reason;
        snprintf(head, sizeof head, "serverstop sid=%lld%s", (long long)due[i].id,
                 reason[0] ? " reasonmsg=" : "");
        step(&c, head, reason[0] ? reason : NULL);
    }
    if (count > 0) confirm_stops(&c, due, count);
    quit(&c);
    line("Fertig");
    console_flush();
    close(c.fd);
    free(due);
    return 0;
}

/* ---- A big server list, every record kept ---- */

struct text {
    size_t at; /* offset in the receive buffer, where the value now stands unescaped */
    size_t size;
};

struct server {
    int64_t id, port, clients, query_clients, max_clients, uptime, autostart;
    struct text status, name, machine_id;
};

static uint64_t digest_text(uint64_t digest, const char* buf, struct text t) {
    return DigestText(digest, buf + t.at, t.size);
}

static int list(long port) {
    int64_t start = now_us();
    struct conn c;
    connect_to(&c, "127.0.0.1", port);
    size_t end;
    char* data_end;
    char* data = list_servers(&c, &end, &data_end);
    struct server* servers = NULL;
    size_t count = 0, cap = 0;
    struct fields f;
    for (char* record = data; next_record(&record, data_end, &f);) {
        if (count == cap) servers = grow(servers, (cap = cap ? 2 * cap : 1024) * sizeof *servers);
        struct server* r = &servers[count++];
        memset(r, 0, sizeof *r);
        r->id = r->port = r->clients = r->query_clients = r->max_clients = r->uptime =
            r->autostart = -1;
        char *key, *value;
        size_t key_size, value_size;
        while (next_field(&f, &key, &key_size, &value, &value_size)) {
            struct text t = {(size_t)(value - c.buf), value_size};
            if (key_size < 14 || memcmp(key, "virtualserver_", 14) != 0) continue;
            key += 14, key_size -= 14;
            if (KEY_IS(key, key_size, "id"))
                r->id = number(value, value_size);
            else if (KEY_IS(key, key_size, "port"))
                r->port = number(value, value_size);
            else if (KEY_IS(key, key_size, "status"))
                r->status = t;
            else if (KEY_IS(key, key_size, "clientsonline"))
                r->clients = number(value, value_size);
            else if (KEY_IS(key, key_size, "queryclientsonline"))
                r->query_clients = number(value, value_size);
            else if (KEY_IS(key, key_size, "maxclients"))
                r->max_clients = number(value, value_size);
            else if (KEY_IS(key, key_size, "uptime"))
                r->uptime = number(value, value_size);
            else if (KEY_IS(key, key_size, "name"))
                r->name = t;
            else if (KEY_IS(key, key_size, "autostart"))
                r->autostart = number(value, value_size);
            else if (KEY_IS(key, key_size, "machine_id"))
                r->machine_id = t;
        }
    }
    int64_t took = now_us() - start;
    uint64_t digest = DIGEST_START;
    for (size_t i = 0; i < count; ++i) {
        const struct server* r = &servers[i];
        digest = DigestNumber(digest, r->id);
        digest = DigestNumber(digest, r->port);
        digest = digest_text(digest, c.buf, r->status);
        digest = DigestNumber(digest, r->clients);
        digest = DigestNumber(digest, r->query_clients);
        digest = DigestNumber(digest, r->max_clients);
        digest = DigestNumber(digest, r->uptime);
        digest = digest_text(digest, c.buf, r->name);
        digest = DigestNumber(digest, r->autostart);
        digest = digest_text(digest, c.buf, r->machine_id);
    }
    printf("records=%zu digest=%016llx us=%lld\n", count, (unsigned long long)digest,
           (long long)took);
    close(c.fd);
    free(servers);
    free(c.buf);
    return 0;
}

/* ---- A stream of events ---- */

static int events(long port, long wanted) {
    int64_t start = now_us();
    struct conn c;
    connect_to(&c, "127.0.0.1", port);
    char cmd[64] = "servernotifyregister event=server";
    size_t end;
    exchange(&c, cmd, strlen(cmd), &end);
    consume(&c, end);
    uint64_t digest = DIGEST_START;
    long seen = 0;
    while (seen < wanted) {
        while (seen < wanted && (end = line_end(&c)) != 0) {
            char* text = c.buf + c.line;
            char* text_end = c.buf + end - 2;
            if (end - c.line < 6 || memcmp(text, "notify", 6) != 0)
                fail("a line that is no event", NULL);
            char* blank = memchr(text, ' ', (size_t)(text_end - text));
            char* name_end = blank ? blank : text_end;
            digest = DigestText(digest, text, (size_t)(name_end - text));
            struct fields f;
            for (char* record = name_end + (blank != NULL); next_record(&record, text_end, &f);) {
                char *key, *value;
                size_t key_size, value_size;
                digest = DigestNumber(digest, -1); /* a record begins */
                while (next_field(&f, &key, &key_size, &value, &value_size)) {
                    digest = DigestText(digest, key, key_size);
                    digest = DigestText(digest, value, value_size);
                }
            }
            ++seen;
            c.line = c.scan = end;
            consume(&c, end);
        }
        if (seen < wanted) receive(&c);
    }
    int64_t took = now_us() - start;
    printf("events=%ld digest=%016llx us=%lld\n", seen, (unsigned long long)digest,
           (long long)took);
    close(c.fd);
    free(c.buf);
    return 0;
}

int main(int argc, char** argv) {
    make_escape_tables();
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        line("c_client 1.0.0");
        console_flush();
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "run") == 0) return run(argv[2]);
    if (argc == 3 && strcmp(argv[1], "list") == 0) return list(strtol(argv[2], NULL, 10));
    if (argc == 4 && strcmp(argv[1], "events") == 0)
        return events(strtol(argv[2], NULL, 10), strtol(argv[3], NULL, 10));
    fprintf(stderr, "usage: c_client run SETTINGS | list PORT | events PORT COUNT | --version\n");
    return 2;
}
