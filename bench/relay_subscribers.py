#!/usr/bin/python3
# Many MQTT subscribers in one process for bench_relay, all served by one
# selector loop (a thread per client would measure the threads).
#   relay_subscribers.py HOST PORT TOPIC COUNT
# Prints "subscribed N" once every client holds its subscription; then, for
# each line "check TEXT" on stdin, "holding N": how many clients' newest
# message on TOPIC contains TEXT.
import os
import resource
import selectors
import sys
import threading

import paho.mqtt.client as mqtt

host, port, topic, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

newest = [b""] * count
subscribed = set()
lock = threading.RLock()


def on_connect(client, index, flags, rc):
    client.subscribe(topic, qos=1)


def on_subscribe(client, index, mid, granted):
    with lock:
        subscribed.add(index)
        if len(subscribed) == count:
            print("subscribed", count, flush=True)


def on_message(client, index, message):
    newest[index] = message.payload


clients = []
selector = selectors.DefaultSelector()
for index in range(count):
    client = mqtt.Client(client_id="bench-sub-%d" % index, userdata=index, clean_session=True)
    client.on_connect = on_connect
    client.on_subscribe = on_subscribe
    client.on_message = on_message
    client.connect(host, port, keepalive=300)
    selector.register(client.socket(), selectors.EVENT_READ, client)
    clients.append(client)


def commands():
    for line in sys.stdin:
        if line.startswith("check "):
            text = line[len("check "):].rstrip("\n").encode()
            with lock:
                held = sum(1 for payload in newest if text in payload)
            print("holding", held, flush=True)
    os._exit(0)


threading.Thread(target=commands, daemon=True).start()
while True:
    for key, _ in selector.select(timeout=1.0):
        with lock:
            key.data.loop_read()
    with lock:
        for client in clients:
            if client.want_write():
                client.loop_write()
            client.loop_misc()
