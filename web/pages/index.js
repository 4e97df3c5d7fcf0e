// Lists the overlay pages with their full addresses and the size a browser
// source needs, from the same layout the pages are drawn from, and the
// operator's own templates the program found.
"use strict";

document.addEventListener("DOMContentLoaded", () => {
    const windowPages = document.getElementById("pages");
    const broadcastPages = document.getElementById("broadcast");
    const templates = document.getElementById("templates");
    const state = document.getElementById("state");
    state.textContent = `${location.origin}/state.json`;

    const link = (path) => {
        const anchor = document.createElement("a");
        anchor.href = path;
        anchor.textContent = `${location.origin}${path}`;
        return anchor;
    };

    fetch("/layout.json", { cache: "no-store" })
        .then((response) => response.json())
        .then((layout) => {
            for (const page of layout.pages) {
                const size = page.size || layout.windows[page.windows[0]].client;
                const row = document.createElement("tr");
                const cells = [document.createTextNode(page.title), link(page.path),
                               document.createTextNode(`${size[0]} × ${size[1]}`)];
                for (const content of cells) {
                    const cell = document.createElement("td");
                    cell.appendChild(content);
                    row.appendChild(cell);
                }
                (page.file === "broadcast.html" ? broadcastPages : windowPages).appendChild(row);
            }
        });

    fetch("/pages.json", { cache: "no-store" })
        .then((response) => response.json())
        .then((found) => {
            for (const name of found.templates) {
                const item = document.createElement("li");
                item.appendChild(link(`/pages/${encodeURIComponent(name)}/`));
                templates.appendChild(item);
            }
            if (found.templates.length === 0)
                templates.appendChild(document.createElement("li")).textContent = "None yet.";
        });
});
