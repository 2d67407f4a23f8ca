<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Web client · ZAV demo portal</title>
<link rel="stylesheet" href="/demo.css">
</head>
<body>
<div class="splash" id="splash"><div><div class="mark">Z</div><p><b>Starting the web client…</b></p><p id="splash-note"></p></div></div>
<header><div class="logo">Z</div><h1>Web client</h1>
  <div class="server">server <b data-server-name>…</b> · <span data-base></span></div></header>
<main>
  <h2>Web client</h2>
  <p class="lead">The launcher runs <code>splashScreen("1")</code> after each load on this page, the inner frame's
  included; the splash and the log below show each call.</p>
  <iframe src="/portal/webclient/frame.html" title="inner frame"></iframe>
  <p style="margin-top: 18px">
    <button onclick="sendCommand({action: 'print', filename: 'report-2024'})">Print report-2024</button>
    <button class="secondary" onclick="document.querySelector('iframe').src = '/portal/webclient/frame.html?' + Date.now()">Reload the inner frame</button>
    <a class="button secondary" href="/viewer2/login_v/index.php">Back to the viewer</a>
  </p>
  <div class="log" id="log"></div>
</main>
<script src="/demo.js"></script>
</body>
</html>
