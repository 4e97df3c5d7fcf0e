// The feed every built-in page follows: the whole state over /ws, sent again
// after every change. A lost connection is tried again, ever more slowly;
// what is on air stays meanwhile.
"use strict";

window.QuorvaneFeed = (() => {
    const RetryFirstMs = 250;
    const RetryMostMs = 2000;
    let retryMs = RetryFirstMs;

    // Served off loopback, the page's own token goes on to its feed.
    const token = new URLSearchParams(location.search).get("token");
    const withToken = (path) =>
        (token ? `${path}${path.includes("?") ? "&" : "?"}token=${encodeURIComponent(token)}` : path);

    function retryLater(action) {
        setTimeout(action, retryMs);
        retryMs = Math.min(retryMs * 2, RetryMostMs);
    }

    // Calls onState with each state of the version this page understands.
    function follow(onState) {
        const socket = new WebSocket(`ws://${location.host}${withToken("/ws")}`);
        socket.onopen = () => {
            retryMs = RetryFirstMs;
        };
        socket.onmessage = (event) => {
            let received;
            try {
                received = JSON.parse(event.data);
            } catch (error) {
                return;
            }
            if (received && typeof received === "object" && received.version === 4)
                onState(received);
        };
        socket.onclose = () => retryLater(() => follow(onState));
    }

    return { withToken, retryLater, follow };
})();
