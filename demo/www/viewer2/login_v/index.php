<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Viewer sign-in · ZAV demo portal</title>
<link rel="stylesheet" href="/demo.css">
</head>
<body>
<div class="splash" id="splash"><div><div class="mark">Z</div><p><b>Splash screen</b></p><p id="splash-note"></p></div></div>
<header><div class="logo">Z</div><h1>Viewer</h1>
  <div class="server">server <b data-server-name>…</b> · <span data-base></span></div></header>
<main>
  <h2>Welcome to the viewer</h2>
  <p class="lead">The launcher chose this server and opened its viewer login page. The buttons below send the
  commands a portal page can give the launcher; the log at the bottom shows what was sent.</p>
  <div class="grid">
    <section class="card">
      <h3>Print a document</h3>
      <p>Sends <code>{"action":"print","filename":"doc-42"}</code>. The launcher downloads
      <code>doc-42.pdf</code> from the print host into its folder, opens it in the viewer (<code>pdf</code>)
      and deletes it ten seconds later.</p>
      <button id="print-doc-42" onclick="sendCommand({action: 'print', filename: 'doc-42'})">Print doc-42</button>
      <button class="secondary" onclick="sendCommand({action: 'print', filename: 'invoice-7'})">Print invoice-7</button>
    </section>
    <section class="card">
      <h3>Ready for the splash</h3>
      <p>Sends <code>{"action":"htaready"}</code>. The launcher answers by running <code>splashScreen()</code>
      in this page, which shows the splash screen for a moment.</p>
      <button onclick="sendCommand({action: 'htaready'})">Send htaready</button>
    </section>
    <section class="card">
      <h3>Web client</h3>
      <p>Opens <code>/portal/webclient/index.php</code>. After every load on it, the launcher runs
      <code>splashScreen("1")</code>: the splash shows when the page and again when its inner frame loads.</p>
      <a class="button" href="/portal/webclient/index.php">Open the web client</a>
    </section>
    <section class="card">
      <h3>Portal login</h3>
      <p>Opens the portal's own <code>/portal/login/index.php</code>. The launcher sends any login page back
      here, so you land on this page again.</p>
      <a class="button secondary" href="/portal/login/index.php">Open the portal login</a>
    </section>
  </div>
  <div class="log" id="log"></div>
</main>
<footer>ZAV demo portal · the window title shows the launcher's version</footer>
<script src="/demo.js"></script>
<script>
  window.addEventListener("load", () => {
    // Tells the server when the page was shown: benchmarks and tests read it from the access log.
    fetch("/beacon/login-loaded?t=" + Date.now(), { cache: "no-store", keepalive: true }).catch(() => {});
    // Where "Print doc-42" is, in device pixels from the page's top left: the demo clicks it there.
    const box = document.getElementById("print-doc-42").getBoundingClientRect();
    const at = (v) => Math.round(v * window.devicePixelRatio);
    fetch("/beacon/print-button?x=" + at(box.left + box.width / 2) + "&y=" + at(box.top + box.height / 2),
          { cache: "no-store", keepalive: true }).catch(() => {});
    // A world made for tests may ask for a print as soon as the page is shown.
    fetch("/autoprint.json", { cache: "no-store" })
      .then((r) => (r.ok ? r.json() : null))
      .then((job) => { if (job && job.filename) sendCommand({ action: "print", filename: job.filename }); })
      .catch(() => {});
  });
</script>
</body>
</html>
