/* uart_console.c — a console on the board's first UART.
 * Status bullets: • ready, ✓ done, ✗ failed; temperatures in °C; 漢字 and かな take two cells.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define CONSOLE_BAUD 115200u
#define RX_RING_SIZE 256u

/* head is the next slot to write and tail the next to read; equal indices mean empty. One slot
   therefore stays unused, and the ring holds at most 255 bytes. */
struct ring {
    uint8_t data[RX_RING_SIZE];
    uint16_t head;
    uint16_t tail;
};

static struct ring rx_ring;

static int ring_put(struct ring *r, uint8_t byte)
{
    /* Wraps at the end of the array: from head 255 the next index is 256 % 256 = 0. */
    uint16_t next = (uint16_t)((r->head + 1u) % RX_RING_SIZE);
    if (next == r->tail)
        return -1; /* full: the byte is lost */
    r->data[r->head] = byte;
    r->head = next;
    return 0;
}

static int ring_get(struct ring *r)
{
    if (r->head == r->tail)
        return -1;
    int byte = r->data[r->tail];
    r->tail = (uint16_t)((r->tail + 1u) % RX_RING_SIZE);
    return byte;
}

void uart_rx_interrupt(uint8_t byte)
{
    if (ring_put(&rx_ring, byte) != 0)
        printf("rx overrun — byte 0x%02x dropped\n", byte);
}

/* Returns the length without the line end. size must be at least 1, because the terminator is
   written in any case. */
int console_read_line(char *line, size_t size)
{
    size_t used = 0;
    for (;;) {
        int byte = ring_get(&rx_ring);
        if (byte < 0)
            continue;
        if (byte == '\r' || byte == '\n') {
            line[used] = '\0';
            return (int)used;
        }
        /* Keeps a place for the terminator: with size 128, 127 characters are stored and the rest
           of the line is read but dropped. */
        if (used + 1 < size)
            line[used++] = (char)byte;
    }
}

int main(void)
{
    char line[128];
    printf("console ready at %u baud • type help\n", CONSOLE_BAUD);
    while (console_read_line(line, sizeof line) >= 0) {
        if (strcmp(line, "help") == 0)
            puts("commands: help, status, reboot");
        else if (strcmp(line, "status") == 0)
            puts("uptime 12 s • load 0.01 • 42 °C");
        else
            printf("unknown command: %s\n", line);
    }
    return 0;
}
