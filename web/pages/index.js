// Lists the overlay pages with their full addresses and the size a browser
// source needs, from the same layout the pages are drawn from. Off
// loopback each address carries the token, ready to be copied.
"use strict";

document.addEventListener("DOMContentLoaded", () => {
    const body = document.getElementById("pages");
    const state = document.getElementById("state");
    const reach = document.getElementById("reach");
    const token = new URLSearchParams(location.search).get("token");
    const withToken = (path, secret) => (secret ? `${path}?token=${encodeURIComponent(secret)}` : path);
    const json = (path) => fetch(withToken(path, token), { cache: "no-store" }).then((response) => response.json());
    Promise.all([json("/layout.json"), json("/addresses.json")])
        .then(([layout, access]) => {
            const origins = access.origins;
            state.textContent = withToken(`${origins[0]}/state.json`, access.token);
            state.href = withToken("/state.json", access.token);
            reach.textContent = access.token
                ? "The pages are served on this machine's network: every address carries the token. Keep it to the mixers."
                : "The pages are served on 127.0.0.1 only: use them on the machine that runs Quorvane.";
            for (const page of layout.pages) {
                const client = layout.windows[page.windows[0]].client;
                const row = document.createElement("tr");
                const addresses = document.createElement("div");
                for (const origin of origins) {
                    const link = document.createElement("a");
                    link.href = withToken(page.path, access.token);
                    link.textContent = withToken(`${origin}${page.path}`, access.token);
                    const line = document.createElement("div");
                    line.appendChild(link);
                    addresses.appendChild(line);
                }
                const cells = [document.createTextNode(page.title), addresses,
                               document.createTextNode(`${client[0]} × ${client[1]}`)];
                for (const content of cells) {
                    const cell = document.createElement("td");
                    cell.appendChild(content);
                    row.appendChild(cell);
                }
                body.appendChild(row);
            }
        });
});
