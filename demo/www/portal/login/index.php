<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Portal sign-in · ZAV demo portal</title>
<link rel="stylesheet" href="/demo.css">
</head>
<body>
<header><div class="logo">Z</div><h1>Portal sign-in</h1>
  <div class="server">server <b data-server-name>…</b> · <span data-base></span></div></header>
<main>
  <h2>The portal's own login page</h2>
  <p class="lead">In the launcher this page is replaced by the viewer login page as soon as it has loaded,
  so you should only glimpse it.</p>
  <form class="login" onsubmit="return false">
    <input placeholder="User name" autocomplete="off">
    <input placeholder="Password" type="password">
    <button>Sign in</button>
  </form>
</main>
<script src="/demo.js"></script>
</body>
</html>
