// Shared by the demo pages: which base served the page, a small log, and the launcher's commands.
(function () {
  const base = location.origin;
  document.querySelectorAll("[data-base]").forEach((el) => (el.textContent = base));
  fetch("/servers.json", { cache: "no-store" })
    .then((r) => (r.ok ? r.json() : {}))
    .then((names) => {
      const name = names[base] || "unknown";
      document.querySelectorAll("[data-server-name]").forEach((el) => (el.textContent = name));
    })
    .catch(() => {});
})();

function demoLog(text) {
  const log = document.getElementById("log");
  if (!log) return;
  const line = document.createElement("div");
  line.textContent = new Date().toLocaleTimeString() + "  " + text;
  log.prepend(line);
}

// Pages talk to the launcher by writing "Console::" + a JSON object to the browser console.
function sendCommand(command) {
  const text = "Console::" + JSON.stringify(command);
  console.log(text);
  demoLog("sent " + text);
}

// The launcher runs splashScreen() after "htaready", and splashScreen("1") on the web-client page.
function splashScreen(arg) {
  const splash = document.getElementById("splash");
  if (!splash) return;
  const note = document.getElementById("splash-note");
  if (note) note.textContent = arg === undefined ? "splashScreen() called by the launcher" : 'splashScreen("' + arg + '") called by the launcher';
  splash.classList.remove("shown");
  void splash.offsetWidth; // restart the animation
  splash.classList.add("shown");
  demoLog(note ? note.textContent : "splashScreen");
  setTimeout(() => splash.classList.remove("shown"), 2900);
}
