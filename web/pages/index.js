// Lists the overlay pages with their full addresses and the size a browser
// source needs, from the same layout the pages are drawn from, and the
// operator's own templates the program found, the control page and the
// title tools' feeds. Off loopback each address carries the token, ready to
// be copied; the control page's only once this index was opened with it.
"use strict";

document.addEventListener("DOMContentLoaded", () => {
    const windowPages = document.getElementById("pages");
    const broadcastPages = document.getElementById("broadcast");
    const templates = document.getElementById("templates");
    const state = document.getElementById("state");
    const reach = document.getElementById("reach");
    const control = document.getElementById("control");
    const feeds = document.getElementById("feeds");
    const token = new URLSearchParams(location.search).get("token");
    const withToken = (path, secret) => (secret ? `${path}?token=${encodeURIComponent(secret)}` : path);
    const json = (path) => fetch(withToken(path, token), { cache: "no-store" }).then((response) => response.json());

    // One link a line, at each address the pages are served on.
    const links = (path, access) => {
        const addresses = document.createElement("div");
        for (const origin of access.origins) {
            const link = document.createElement("a");
            link.href = withToken(path, access.token);
            link.textContent = withToken(`${origin}${path}`, access.token);
            const line = document.createElement("div");
            line.appendChild(link);
            addresses.appendChild(line);
        }
        return addresses;
    };

    Promise.all([json("/layout.json"), json("/addresses.json"), json("/pages.json")])
        .then(([layout, access, found]) => {
            state.textContent = withToken(`${access.origins[0]}/state.json`, access.token);
            state.href = withToken("/state.json", access.token);
            reach.textContent = access.token
                ? "The pages are served on this machine's network: every address carries the token. Keep it to the mixers."
                : "The pages are served on 127.0.0.1 only: use them on the machine that runs Quorvane.";
            for (const page of layout.pages) {
                const size = page.size || layout.windows[page.windows[0]].client;
                const row = document.createElement("tr");
                const cells = [document.createTextNode(page.title), links(page.path, access),
                               document.createTextNode(`${size[0]} × ${size[1]}`)];
                for (const content of cells) {
                    const cell = document.createElement("td");
                    cell.appendChild(content);
                    row.appendChild(cell);
                }
                (page.file === "broadcast.html" ? broadcastPages : windowPages).appendChild(row);
            }
            if (access.controlToken) {
                control.appendChild(links("/control", { origins: access.origins, token: access.controlToken }));
            } else {
                control.textContent = `${access.origins[access.origins.length - 1]}/control?token=… `
                    + "(open this index with ?token=… to have the address here, ready to copy)";
            }
            const Feeds = [["Dive card", "dive"], ["Rank list", "rank"], ["Start list", "start"],
                           ["Judging panel", "judges"], ["Leaderboard", "leaders"],
                           ["Dives so far", "history"]];
            for (const [title, name] of Feeds) {
                const row = document.createElement("tr");
                row.appendChild(document.createElement("td")).textContent = title;
                row.appendChild(document.createElement("td")).textContent = `${access.origins[0]}/data/${name}`;
                const formats = row.appendChild(document.createElement("td"));
                for (const format of ["json", "xml", "csv"]) {
                    const link = formats.appendChild(document.createElement("a"));
                    link.href = withToken(`/data/${name}.${format}`, access.token);
                    link.textContent = `.${format}`;
                    formats.appendChild(document.createTextNode(" "));
                }
                feeds.appendChild(row);
            }
            for (const name of found.templates) {
                const item = document.createElement("li");
                item.appendChild(links(`/pages/${encodeURIComponent(name)}/`, access));
                templates.appendChild(item);
            }
            if (found.templates.length === 0)
                templates.appendChild(document.createElement("li")).textContent = "None yet.";
        });
});
