#!/usr/bin/python3
"""Trains the AI Retouch panel's three networks and writes the ONNX files that
the application compiles in (resources/retouchmodels/):

  lowlight_12_12_cv.onnx        low-light recovery
  dehaze_aod_256_256_cv.onnx    haze removal
  denoise_dudenet_512_512_cv.onnx noise reduction

Each network takes one 1 x 3 x H x W RGB image in [0, 1] and returns the same
layout, as OpenCV's dnn module (4.6, ONNX opset 11) runs it in the
application. The low-light network sees images padded to multiples of 12 (it
works at 1/4 and 1/12 of the size); the other two take any size and keep
every layer at full size (dilated convolutions), because OpenCV cannot size a
layer from another layer's shape at run time.

Photographs (all from Debian 12 packages, none downloaded), split by photo:

  training, from opencv-doc 4.6.0 (/usr/share/doc/opencv-doc/examples/data,
  OpenCV's sample data, Apache-2.0 / BSD-3-Clause per the package's copyright
  file): aero1.jpg aero3.jpg aloeL.jpg apple.jpg baboon.jpg board.jpg
  building.jpg butterfly.jpg ela_original.jpg fruits.jpg graf1.png home.jpg
  left.jpg leuvenA.jpg messi5.jpg orange.jpg pca_test1.jpg rubberwhale1.png
  smarties.png squirrel_cls.jpg stuff.jpg HappyFish.jpg basketball1.png
  (grey: people before white walls) and ../alphamat/input_images/plant.jpg;
  training, from python3-skimage 0.19.3 (skimage/data, BSD-3-Clause, the
  photographs described by the package as free of known restrictions):
  rocket.jpg motorcycle_left.png ihc.png (a stained tissue section on a
  pale plain ground);
  training, from python-matplotlib-data 3.6.3 (sample_data, public domain):
  grace_hopper.jpg.

  for the low-light network only, also from opencv-doc (same licence):
  ../text/scenetext01.jpg scenetext02.jpg scenetext04.jpg scenetext05.jpg
  scenetext06.jpg, ../hfs/data/000.jpg, and from its tutorials
  (/usr/share/doc/opencv-doc/opencv4/html) 227943776_1.jpg 230501201_1.jpg
  fusion_mertens.jpg Background_Subtraction_Tutorial_frame.jpg;
  and desktop backgrounds that are photographs (/usr/share/backgrounds, scaled
  down to 1280 pixels a side on loading): from lomiri-wallpapers-16.04
  20.04.0 Bridge_by_Sander_Klootwijk.jpg Dragonfly_by_Bolly.jpg
  free_by_Peter_Nerlich.jpg greentock_by_Peter_Nerlich.jpg (CC-BY-SA-4.0),
  Picture_0B_by_freespace.jpg Picture_1A_by_freespace.jpg
  Wine_by_Jakkub_Mede.jpg aitzgorri_by_Aitzol_Berasategi.jpg
  friends_by_Aitzol_Berasategi.jpg life_by_Aitzol_Berasategi.jpg
  picosdeeuropa_by_Aitzol_Berasategi.jpg sunset_by_Aitzol_Berasategi.jpg
  (CC-BY-4.0), seeding_by_Clements_Engelhardt.jpg (CC0-1.0); from
  lomiri-wallpapers-20.04 Kleiber_by_Lukas_Baubkus.jpg (CC-BY-SA-3.0); from
  mate-backgrounds 1.26.0 (mate/nature, GPL-2+) Aqua.jpg Blinds.jpg Dune.jpg
  FreshFlower.jpg Garden.jpg GreenMeadow.jpg LadyBird.jpg RainDrops.jpg
  Storm.jpg TwoWings.jpg Wood.jpg YellowFlower.jpg;

  held out (never trained on; the tests and the benchmark use them), from
  python3-skimage: coffee.png chelsea.png astronaut.png (tests/data holds
  copies).

basketball1 and ihc train the dehazer only: bright plain clean regions
(white walls, a pale backdrop) look like dense haze of their own colour, and
a network that has not seen them darkens such a region. Four of the training
photos validate the dehazer instead of training it (HAZE_VALIDATION:
building, fruits, messi5, pca_test1): its shipped state is the one that
clears them best at four haze settings, never chosen by the held-out photos.

Stereo pairs and series of one scene (aloeL/R, left/right, leuvenA/B, aero1/3,
basketball1/2) keep to one side: only one of each pair is listed, or both on the training
side.

Degradations (numpy, shared with scripts/fixtures/retouch-images.py, which
makes the tests' held-out inputs):
  noise      Gaussian or Poisson-Gaussian, sigma 5 to 50 on 8 bits;
  low light  -1.5 to -4 EV in linear light through the sRGB tone curve,
             with sensor-like noise before the curve (trained on -1.25 to
             -4.25, on whole-photo views for the exposure and on crops for
             the refinement);
  haze       I = J t + A (1 - t), t = exp(-beta d) with d a depth-like mix of
             a gradient and a smooth random field; for training thin to dense
             (beta 0.3 to 2.6), airlight 0.55 to 1, neutral to bluish or
             warm.

Run:  nice /usr/bin/python3 scripts/train_retouch_networks.py [--only NAME]
      (Debian packages python3-torch opencv-doc python3-skimage
      python-matplotlib-data, and for the low-light network
      lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 mate-backgrounds;
      5 to 25 minutes a network on four threads.)
      --smoke runs each training loop for a few steps on the photos of
      --photos DIR (the tests do this) and writes into --out.
      --only dehaze --from FILE runs the dehazer's second pass only, every
      layer again in the runner's 64-pixel frame, from the file's layers.
      --only lowlight --design NAME trains one of LOWLIGHT_DESIGNS;
      --validate leaves LOWLIGHT_VALIDATION out and prints the network's
      figures on it; --stage exposure or refinement trains that stage alone.
Fixed seeds: a re-run on as many threads writes the same files up to float
rounding.
"""

import argparse
import os
import sys
import time

import numpy as np

OPENCV_DATA = "/usr/share/doc/opencv-doc/examples/data"
SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
MATPLOTLIB_DATA = "/usr/share/matplotlib/mpl-data/sample_data"

TRAINING_PHOTOS = [os.path.join(OPENCV_DATA, f) for f in (
    "aero1.jpg", "aero3.jpg", "aloeL.jpg", "apple.jpg", "baboon.jpg", "board.jpg", "building.jpg",
    "butterfly.jpg", "ela_original.jpg", "fruits.jpg", "graf1.png", "home.jpg", "left.jpg", "leuvenA.jpg",
    "messi5.jpg", "orange.jpg", "pca_test1.jpg", "rubberwhale1.png", "smarties.png", "squirrel_cls.jpg",
    "stuff.jpg", "HappyFish.jpg", "../alphamat/input_images/plant.jpg")] + [
    os.path.join(SKIMAGE_DATA, "rocket.jpg"), os.path.join(SKIMAGE_DATA, "motorcycle_left.png"),
    os.path.join(MATPLOTLIB_DATA, "grace_hopper.jpg")]
# The dehazer's photos: the others' and two with bright plain clean regions,
# each after the last photo of its package (the order the shipped network
# was trained in).
HAZE_TRAINING_PHOTOS = (TRAINING_PHOTOS[:23] + [os.path.join(OPENCV_DATA, "basketball1.png")]
                        + TRAINING_PHOTOS[23:25] + [os.path.join(SKIMAGE_DATA, "ihc.png")] + TRAINING_PHOTOS[25:])
# The low-light network learns how bright a photo should be from the photos
# it sees, so it gets more of them (opencv-doc's scene-text, segmentation and
# tutorial photographs: streets, signs, a bird, portraits, a night scene).
OPENCV_EXAMPLES = os.path.dirname(OPENCV_DATA)
OPENCV_HTML = "/usr/share/doc/opencv-doc/opencv4/html"
LOWLIGHT_EXTRA_PHOTOS = [os.path.join(OPENCV_EXAMPLES, "text", "scenetext0%d.jpg" % i) for i in (1, 2, 4, 5, 6)] + [
    os.path.join(OPENCV_EXAMPLES, "hfs", "data", "000.jpg")] + [os.path.join(OPENCV_HTML, f) for f in (
        "227943776_1.jpg", "230501201_1.jpg", "fusion_mertens.jpg", "Background_Subtraction_Tutorial_frame.jpg")]
# And desktop backgrounds that are photographs (landscapes, flowers, close-ups,
# interiors, a sunset, a storm), scaled down on loading to 1280 pixels at most.
BACKGROUNDS = "/usr/share/backgrounds"
LOWLIGHT_BACKGROUND_PHOTOS = [os.path.join(BACKGROUNDS, f) for f in (
    "Bridge_by_Sander_Klootwijk.jpg", "Dragonfly_by_Bolly.jpg", "Picture_0B_by_freespace.jpg",
    "Picture_1A_by_freespace.jpg", "Wine_by_Jakkub_Mede.jpg", "aitzgorri_by_Aitzol_Berasategi.jpg",
    "free_by_Peter_Nerlich.jpg", "friends_by_Aitzol_Berasategi.jpg", "greentock_by_Peter_Nerlich.jpg",
    "life_by_Aitzol_Berasategi.jpg", "picosdeeuropa_by_Aitzol_Berasategi.jpg", "seeding_by_Clements_Engelhardt.jpg",
    "sunset_by_Aitzol_Berasategi.jpg", "Kleiber_by_Lukas_Baubkus.jpg")] + [
    os.path.join(BACKGROUNDS, "mate", "nature", f + ".jpg") for f in (
        "Aqua", "Blinds", "Dune", "FreshFlower", "Garden", "GreenMeadow", "LadyBird", "RainDrops", "Storm",
        "TwoWings", "Wood", "YellowFlower")]
HELD_OUT = ("coffee.png", "chelsea.png", "astronaut.png")
# Training photos the dehazer does not train on: its states are chosen by
# how well they clear these (never by the held-out photos).
HAZE_VALIDATION = ("building.jpg", "fruits.jpg", "messi5.jpg", "pca_test1.jpg")

OUTPUT_NAMES = {
    "lowlight": "lowlight_12_12_cv.onnx",
    "dehaze": "dehaze_aod_256_256_cv.onnx",
    "denoise": "denoise_dudenet_512_512_cv.onnx",
}


# ---------------------------------------------------------------- photos

def load_rgb(path, longest=None):
    """An RGB float32 image in [0, 1], H x W x 3; with `longest`, scaled down
    (area average) to at most that many pixels a side."""
    from PIL import Image
    with Image.open(path) as im:
        im = im.convert("RGB")
        if longest and max(im.size) > longest:
            f = longest / max(im.size)
            im = im.resize((max(1, round(im.size[0] * f)), max(1, round(im.size[1] * f))), Image.BOX)
        return np.asarray(im, dtype=np.float32) / 255.0


def quantize(img):
    """What an 8-bit file holds: clipped and rounded to 1/255 steps."""
    return np.round(np.clip(img, 0.0, 1.0) * 255.0).astype(np.float32) / 255.0


# ---------------------------------------------------------------- degradations

def srgb_to_linear(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)


def linear_to_srgb(v):
    v = np.clip(v, 0.0, 1.0)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * np.power(v, 1.0 / 2.4) - 0.055).astype(np.float32)


def add_noise(clean, sigma, rng, shot_share=0.0):
    """Gaussian noise of `sigma` (8-bit levels) at mid-grey; with a shot share
    the variance grows with the signal (Poisson-Gaussian), the same total at
    0.5."""
    s = sigma / 255.0
    var = s * s * (shot_share * clean / 0.5 + (1.0 - shot_share))
    return quantize(clean + np.sqrt(np.maximum(var, 0.0)) * rng.standard_normal(clean.shape).astype(np.float32))


def darken(clean, ev, rng, read_noise=0.002, shot=0.004):
    """Under-exposure by `ev` (negative) stops in linear light, with sensor
    noise (shot and read) before the sRGB tone curve, to 8 bits."""
    lin = srgb_to_linear(clean) * np.float32(2.0 ** ev)
    var = shot * shot * lin + read_noise * read_noise
    lin = lin + np.sqrt(var) * rng.standard_normal(clean.shape).astype(np.float32)
    return quantize(linear_to_srgb(lin))


def smooth_field(h, w, rng, cells):
    """A smooth random field in [0, 1]: random values on a coarse grid,
    bilinearly interpolated."""
    gh, gw = cells + 2, cells + 2
    grid = rng.random((gh, gw)).astype(np.float32)
    ys = np.linspace(0.5, gh - 1.5, h, dtype=np.float32)
    xs = np.linspace(0.5, gw - 1.5, w, dtype=np.float32)
    y0 = np.floor(ys).astype(int)
    x0 = np.floor(xs).astype(int)
    fy = (ys - y0)[:, None]
    fx = (xs - x0)[None, :]
    a = grid[y0][:, x0]
    b = grid[y0][:, x0 + 1]
    c = grid[y0 + 1][:, x0]
    d = grid[y0 + 1][:, x0 + 1]
    top = a * (1 - fx) + b * fx
    bottom = c * (1 - fx) + d * fx
    return top * (1 - fy) + bottom * fy


def haze(clean, rng, beta=None, airlight=None, span=1):
    """I = J t + A (1 - t) with t = exp(-beta d): d mixes a gradient in a
    random direction (mostly farther towards the top) with a smooth field.
    With a span above 1 the depth is made for a photo that many times larger
    and the image is a random window of it (a crop of a large photo sees a
    smoother depth than a whole small one)."""
    h, w = clean.shape[:2]
    H, W = h * span, w * span
    angle = rng.uniform(-0.6, 0.6) + np.pi / 2
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    g = (np.cos(angle) * xx / max(W, 1) - np.sin(angle) * yy / max(H, 1))
    g = (g - g.min()) / max(g.max() - g.min(), 1e-6)
    field = smooth_field(H, W, rng, int(rng.integers(1, 5)))
    mix = rng.uniform(0.3, 0.8)
    depth = mix * g + (1 - mix) * field
    if span > 1:
        y, x = int(rng.integers(0, H - h + 1)), int(rng.integers(0, W - w + 1))
        depth = depth[y:y + h, x:x + w]
    if beta is None:
        beta = rng.uniform(0.6, 2.2)
    t = np.exp(-beta * depth).astype(np.float32)
    t = np.clip(t, 0.08, 1.0)[..., None]
    if airlight is None:
        level = rng.uniform(0.65, 1.0)
        airlight = np.clip(level + rng.uniform(-0.05, 0.05, 3), 0.0, 1.0)
    airlight = np.asarray(airlight, dtype=np.float32)
    return quantize(clean * t + airlight * (1 - t))


# ---------------------------------------------------------------- networks

def build_networks():
    import torch
    import torch.nn as nn
    import torch.nn.functional as F

    def conv(i, o, d=1, k=3, bias=True):
        return nn.Conv2d(i, o, k, padding=d * (k // 2), dilation=d, bias=bias)

    class Denoiser(nn.Module):
        """Dilated residual network at full size: predicts the noise. OpenCV's
        dnn spends its time in proportion to the multiply-adds, so it is 16
        channels wide (a 24-wide one was slower than non-local means) and its
        last layer 1 x 1 (a 3 x 3 one took an eighth of the time); the
        dilations give it 35 pixels of context at that cost. Centred on
        mid-grey and without biases, so the zero padding of every layer at the
        photo's edge is what a flat grey gives inside: the edge is no step,
        and a flat grey comes out as it went in."""

        def __init__(self, c=16, dilations=(1, 2, 3, 4, 3, 2, 1)):
            super().__init__()
            self.head = conv(3, c, bias=False)
            self.body = nn.ModuleList([conv(c, c, d, bias=False) for d in dilations])
            self.tail = nn.Conv2d(2 * c, 3, 1, bias=False)

        def forward(self, x):
            f0 = F.relu(self.head(x - 0.5))
            f = f0
            for layer in self.body:
                f = F.relu(layer(f))
            return x - self.tail(torch.cat([f, f0], 1))

    class Dehazer(nn.Module):
        """The atmospheric model solved for the clean photo,
        J = I + K (I - A) with K = 1/t - 1, from an explicit haze colour A
        and gain K, both starting from the dark-channel estimate and
        corrected by learned layers.

        A is one colour for the whole photo: the colour of the haziest
        pixels (those whose dark channel, the least of the three channels
        over `patch` pixels around, is brightest: an average weighted by a
        steep exponential of the dark channel, over `patch` and three times
        `patch` pixels), plus a bounded correction from a small perceptron
        over those two colours, the photo's brightest value in each channel
        and the brightest of the two dark channels (global figures, which
        the runner's black frame never wins). The correction starts at zero.
        It is trained against the known airlight as well as through the
        photo: every error of A comes back multiplied by K.

        K is one value per pixel (haze dims all channels alike): the dark
        channel's own gain, 1/t - 1 with t = 1 - 0.95 m (at least 0.1,
        raised where m comes near 1) from the dark channel m of the photo
        divided by A (the black frame counted as brighter than any haze, so
        that the edge sees only the photo), plus a correction from full-size
        dilated convolutions (about 130 pixels of context) that see the
        photo, the photo divided by A, m and that gain.
        The sum is smoothed over `smooth` pixels, as depth changes slowly
        over most of a photo, and a small unsmoothed part follows edges.
        Every layer stays at full size and only two products broadcast one
        colour over the image (I / A and K A): in OpenCV's dnn broadcasting
        costs as much as a convolution."""

        def __init__(self, c=16, early=(2, 4), late=(8, 16, 32, 1), patch=15, smooth=31, steep=60.0):
            super().__init__()
            self.head = conv(3, c)
            self.early = nn.ModuleList([conv(c, c, d) for d in early])
            self.light1 = nn.Conv2d(11, c, 1)
            self.light2 = nn.Conv2d(c, 3, 1)
            self.join = conv(c + 5, c)
            self.late = nn.ModuleList([conv(c, c, d) for d in late])
            self.gain = conv(c, 2)
            self.patch = patch
            self.smooth = smooth
            self.steep = steep
            self.register_buffer("across", torch.full((1, 1, 1, smooth), 1.0 / smooth))
            self.register_buffer("down", torch.full((1, 1, smooth, 1), 1.0 / smooth))
            self.register_buffer("spread", torch.ones(3, 1, 1, 1))
            self.register_buffer("total", torch.full((1, 3, 1, 1), 1000.0))
            # Start at the dark channel's estimate: no correction of A, and
            # next to none of K (the edge-following part about 0.02).
            nn.init.zeros_(self.light2.weight)
            nn.init.zeros_(self.light2.bias)
            nn.init.normal_(self.gain.weight, std=1e-3)
            nn.init.constant_(self.gain.bias, -4.0)
            with torch.no_grad():
                self.gain.bias[0] = 0.0

        def least(self, x, p=None):
            """The least of the three channels, then the least over `p`
            (by default `patch`) pixels around."""
            r, g, b = x[:, 0:1], x[:, 1:2], x[:, 2:3]
            m = r - F.relu(r - g)
            m = m - F.relu(m - b)
            p = p or self.patch
            m = -F.max_pool2d(-m, (1, p), 1, (0, p // 2))
            return -F.max_pool2d(-m, (p, 1), 1, (p // 2, 0))

        def haziest(self, x, dark):
            """The colour of the pixels whose dark channel is brightest (a
            steeply weighted average, the weights at most 1; the frame's
            dark channel is 0)."""
            w = torch.exp(self.steep * dark - self.steep)
            w3 = F.conv2d(w, self.spread)
            return F.adaptive_avg_pool2d(w3 * x, 1) / F.adaptive_avg_pool2d(w3, 1)

        def forward(self, x):
            return self.solve(x)[0]

        def solve(self, x, light=None):
            """The clean photo and the haze colour (its own guess, or `light`,
            1 x 3 x 1 x 1 or one per image, when given)."""
            f = F.relu(self.head(x))
            for layer in self.early:
                f = F.relu(layer(f))
            if light is None:
                near, wide = self.least(x), self.least(x, 3 * self.patch)
                soft = self.haziest(x, near)
                g = torch.cat([F.adaptive_max_pool2d(x, 1), F.adaptive_max_pool2d(near, 1),
                               F.adaptive_max_pool2d(wide, 1), soft, self.haziest(x, wide)], 1)
                a = soft + 0.3 * torch.tanh(self.light2(F.relu(self.light1(g))))
            else:
                a = light
            a = 0.3 + F.relu(a - 0.3) - F.relu(a - 1.0)
            scaled = x * (1.0 / a)
            frame = F.relu(1.0 - F.conv2d(x, self.total))
            m = self.least(scaled + F.conv2d(frame, 4.0 * self.spread))
            # Where the dark channel comes near the haze colour (a bright
            # sky, a white wall) the transmission is raised by 0.3 / |1 - m|,
            # as the dark-channel method does: such a region is more likely
            # bright than hazed to white.
            t = 1.0 - 0.95 * m
            t = t + t * F.relu(0.3 / (F.relu(1.0 - m) + F.relu(m - 1.0) + 1e-3) - 1.0)
            t = 0.1 + F.relu(t - 0.1) - F.relu(t - 1.0)
            prior = (1.0 - frame) / t - (1.0 - frame)
            f = F.relu(self.join(torch.cat([f, scaled, m, prior], 1)))
            for layer in self.late:
                f = F.relu(layer(f))
            k = self.gain(f)
            q = self.smooth
            broad = F.conv2d(prior + k[:, 0:1], self.across, padding=(0, q // 2))
            broad = F.relu(F.conv2d(broad, self.down, padding=(q // 2, 0)))
            k = F.conv2d(broad + F.softplus(k[:, 1:2]), self.spread)
            return x * (1.0 + k) - k * a, a

    # The sRGB tone curve and its inverse, exactly, in operations OpenCV's
    # dnn reads: the linear toe through relu (no Where or Clip), and no
    # constant arithmetic straight after a power, which OpenCV folds into the
    # power's input instead.
    toe, toe_lin = 0.04045, 0.0031308  # toe_lin = toe / 12.92

    def to_linear(v):
        return ((F.relu(v - toe) + (toe + 0.055)) / 1.055) ** 2.4 - F.relu(toe - v) / 12.92

    def to_srgb(v):
        curve = ((F.relu(v - toe_lin) + toe_lin) * 1.055 ** 2.4) ** (1.0 / 2.4)
        return curve - (0.055 + 12.92 * F.relu(toe_lin - v))

    def channel_max(v):
        m = v[:, 0:1] + F.relu(v[:, 1:2] - v[:, 0:1])
        return m + F.relu(v[:, 2:3] - m)

    class LowLight(nn.Module):
        """One exposure gain for the whole photo in linear light, then a small
        full-size refinement that takes out the lifted noise and its bias.

        An under-exposed photo is the scene times one factor in linear light,
        the same for the three channels: a single gain there restores the
        colour balance exactly, and only its amount has to be guessed, from
        the photo's white point and how its brightest parts look. The photo
        at 1/4 size (average pooling of the linear values) is divided by its
        white point (its brightest channel, a global maximum, which the
        runner's black padding never wins), so that the estimator sees the
        same for every exposure of one scene: a learnt soft histogram of the
        channels, their maximum and minimum there, pooled by average and
        maximum, with how much of the photo lies near its white point and
        how coloured that part is (a clipped or white highlight is the top
        of the range, a coloured one often is not) and how much of it lies
        above a few fractions of the white point in its brightest and in its
        least channel, gives through a small
        perceptron the white level the photo should have. The gain never
        darkens, nor lifts more than 5 EV. Input sides must be multiples of
        12."""

        # How much of the photo lies above these fractions of its white point
        # in its brightest and in its least channel: a white or clipped
        # highlight is bright in all three channels, a light coloured surface
        # in one or two.
        bright = (0.7, 0.85, 0.93, 0.97)

        def __init__(self, bins=24, r=16, dilations=(2,), level=1.0, noise=False, box=0, spread_box=False,
                     white12=False, zeros=False):
            super().__init__()
            self.zeros = zeros
            self.white12 = white12
            self.noise = noise
            self.box = box
            self.spread_box = spread_box
            self.hist = nn.Conv2d(5, bins, 1)
            self.f1 = nn.Conv2d(2 * bins + 2 + 2 * len(self.bright) + int(noise), 32, 1)
            self.f2 = nn.Conv2d(32, 1, 1)
            self.r1 = conv(6 + 3 * bool(box) + 3 * spread_box + 3 * zeros, r)
            self.r2 = conv(r, r, dilations[0])
            self.rmore = nn.ModuleList([conv(r, r, d) for d in dilations[1:]])
            self.r3 = conv(r, 3)
            # Start near a white level of 0.8 in linear light, from a
            # histogram spread over the range.
            nn.init.constant_(self.f2.bias, 1.4 if level == 1.0 else float(np.log(0.8 / (level - 0.8))))
            nn.init.uniform_(self.hist.bias, -8.0, -1.0)
            with torch.no_grad():
                self.hist.weight.mul_(4.0)
            nn.init.zeros_(self.r3.weight)
            nn.init.zeros_(self.r3.bias)
            # OpenCV broadcasts a 1 x 1 x 1 x 1 tensor over three channels
            # wrongly: single values are spread to three by a 1 x 1 convolution.
            self.register_buffer("spread", torch.ones(3, 1, 1, 1))
            # The white level the photo should have, at most `level`: above 1
            # when the dark photo's own white point is raised by its noise.
            # (A second buffer of the same values would be exported as an
            # Identity of the first, which OpenCV cannot read.)
            self.register_buffer("spread_level", torch.full((3, 1, 1, 1), float(level)) if level != 1.0 else None)
            if noise:
                # Second differences along the rows, channel by channel, and
                # their mean over the three.
                self.register_buffer("step", torch.tensor([-0.5, 1.0, -0.5]).repeat(3, 1, 1, 1).view(3, 1, 1, 3))
                self.register_buffer("mean3", torch.full((1, 3, 1, 1), 1.0 / 3.0))
            if box:
                # A box mean over `box` x `box` pixels, channel by channel, of
                # the dark photo in linear light, and ones (a convolution of
                # nothing with a bias of 1) to count the pixels inside the photo.
                n = 6 + 3 * spread_box + 3 * zeros
                self.register_buffer("box_across", torch.full((n, 1, 1, box), 1.0 / box))
                self.register_buffer("box_down", torch.full((n, 1, box, 1), 1.0 / box))
                self.register_buffer("nothing", torch.zeros(3, 3, 1, 1))
                self.register_buffer("one", torch.ones(3))

        def gain(self, lin):
            q = F.avg_pool2d(lin, 4)
            # The white point from 1/12 size when `white12`: the noise of a
            # dark photo raises the brightest value less there.
            white = F.adaptive_max_pool2d(channel_max(F.avg_pool2d(q, 3) if self.white12 else q), 1) + 1e-3
            inv = 1.0 / F.conv2d(white, self.spread)
            n = (q * inv) ** (1.0 / 2.4)
            top = channel_max(n)
            bottom = -channel_max(-n)
            h = torch.sigmoid(self.hist(torch.cat([n, top, bottom], 1)))
            # How coloured the brightest parts are: the mean of (max - min)
            # over the mean of the max channel, weighted to the top of the range.
            near = torch.sigmoid(40.0 * top - 36.0)
            share = F.adaptive_avg_pool2d(near, 1) + 1e-4
            colour = F.adaptive_avg_pool2d(near * (top - bottom), 1) / (F.adaptive_avg_pool2d(near * top, 1) + 1e-4)
            above = [torch.sigmoid(80.0 * (v - t)) for v in (top, bottom) for t in self.bright]
            shares = F.adaptive_avg_pool2d(torch.cat(above, 1), 1) + 1e-4
            g = [F.adaptive_avg_pool2d(h, 1), F.adaptive_max_pool2d(h, 1), colour, share ** 0.25, shares ** 0.25]
            if self.noise:
                # How noisy the photo is against its white point: the mean
                # second difference along its rows at full size (noise and
                # fine texture), which raises that white point.
                d = F.conv2d(lin, self.step, padding=(0, 1), groups=3)
                d = F.conv2d(F.adaptive_avg_pool2d(F.relu(d) + F.relu(-d), 1) * inv, self.mean3)
                g.append((d + 1e-4) ** 0.5)
            f = self.f2(F.relu(self.f1(torch.cat(g, 1))))
            if self.spread_level is None:
                level = torch.sigmoid(F.conv2d(f, self.spread))
            else:
                level = F.conv2d(torch.sigmoid(f), self.spread_level)
            # Between 1 (never darker) and 32 (5 EV): a black frame's noise
            # is not lifted to grey.
            gain = level * inv
            return 1.0 + F.relu(gain - 1.0) - F.relu(gain - 32.0)

        def forward(self, x, gain=None):
            lin = to_linear(x)
            if gain is None:
                gain = self.gain(lin)
            lifted = to_srgb(lin * gain)
            lifted = 1.0 - F.relu(1.0 - lifted)
            seen = [x, lifted]
            if self.box:
                # The neighbourhood's mean in linear light, lifted: in deep
                # shadows the noise is clipped at black, which lifts every
                # pixel's value; their mean over a wide window is steady
                # enough to tell how much.
                k = self.box // 2
                ones = F.conv2d(x, self.nothing, self.one)
                parts = [ones, lin] + ([lin * lin] if self.spread_box else [])
                if self.zeros:
                    # Where the dark photo is black: in a shadow darker than
                    # its noise about half the pixels are.
                    parts.append(F.relu(1.0 - 510.0 * x))
                n = 3 * len(parts)
                both = F.conv2d(F.conv2d(torch.cat(parts, 1), self.box_across, padding=(0, k), groups=n),
                                self.box_down, padding=(k, 0), groups=n)
                inside = 1.0 / both[:, :3]
                wide = to_srgb(both[:, 3:6] * inside * gain)
                seen.append(1.0 - F.relu(1.0 - wide))
                if self.spread_box:
                    # And the root of the mean square: against the mean, how
                    # much of a shadow's level is clipped noise.
                    rms = to_srgb((both[:, 6:9] * inside + 1e-8) ** 0.5 * gain)
                    seen.append(1.0 - F.relu(1.0 - rms))
                if self.zeros:
                    seen.append(both[:, -3:] * inside)
            r = F.relu(self.r1(torch.cat(seen, 1)))
            r = F.relu(self.r2(r))
            for layer in self.rmore:
                r = F.relu(layer(r))
            return lifted + self.r3(r)

    return {"denoise": Denoiser, "dehaze": Dehazer, "lowlight": LowLight}


# ---------------------------------------------------------------- training

class Task:
    """One network's training: crop size, batch, steps, learning rate and
    the degradation that turns a clean crop into the network's input."""

    def __init__(self, name, crop, batch, steps, lr, frame=0):
        self.name, self.crop, self.batch, self.steps, self.lr, self.frame = name, crop, batch, steps, lr, frame

    def degrade(self, clean, rng):
        if self.name == "denoise":
            sigma = rng.uniform(5.0, 50.0)
            share = 0.0 if rng.random() < 0.5 else rng.uniform(0.3, 0.9)
            return add_noise(clean, sigma, rng, share)
        if self.name == "lowlight":
            return darken(clean, rng.uniform(-4.0, -1.5), rng, read_noise=rng.uniform(0.0005, 0.003),
                          shot=rng.uniform(0.001, 0.006))
        return training_haze(clean, rng)[0]


def training_haze(clean, rng):
    """Haze as the dehazer learns it, wider than the tests' single setting:
    thin to dense (beta 0.3 to 2.6), airlight from a dim grey to white, from
    neutral to clearly tinted (bluish sky, warm smog). Returns the hazy crop
    and its airlight."""
    beta = rng.uniform(0.3, 2.6)
    level = rng.uniform(0.55, 1.0)
    tint = rng.uniform(-0.04, 0.04, 3)
    if rng.random() < 0.4:
        warmth = rng.uniform(-0.1, 0.1)
        tint = tint + np.array([warmth, 0.0, -warmth])
    span = int(rng.integers(1, 4))
    airlight = np.clip(level + tint, 0.0, 1.0).astype(np.float32)
    return haze(clean, rng, beta=beta, airlight=airlight, span=span), airlight


def zoomed_crop(photo, size, rng):
    """A crop magnified 2 to 4 times (bicubic), as smooth as a large photo
    looks at the scale of the dehazer's context."""
    from PIL import Image
    zoom = int(rng.integers(2, 5))
    small = random_crop(photo, max(size // zoom, 8), rng)
    im = Image.fromarray(np.round(small * 255).astype(np.uint8))
    return np.asarray(im.resize((size, size), Image.BICUBIC), dtype=np.float32) / 255.0


TASKS = {
    "denoise": Task("denoise", crop=80, batch=16, steps=3000, lr=2e-3),
    # Low light: the exposure estimator first (whole photos, see
    # lowlight_views), then the refinement on crops at the true gain.
    "lowlight": Task("lowlight", crop=96, batch=12, steps=1500, lr=2e-3),
    # The application pads the hazy photo with a 64-pixel black frame; each
    # crop gets 16 black pixels on every side (as far as the smoothing of the
    # haze gain reaches; beyond, zero padding is black as well), and the loss
    # counts only the photo.
    "dehaze": Task("dehaze", crop=128, batch=8, steps=1600, lr=1.5e-3, frame=16),
}

# The dehazer's second pass (--from the file the first wrote): every layer
# learns again, for a few hundred steps at a lower rate, with the runner's
# full 64-pixel black frame around each crop. The first pass's 16 pixels are
# cheaper, but its convolutions' biases make a wider frame differ from the
# zero padding they learnt against, and the network clears a photo in the
# runner's frame less well than in its own. These are the steps and rate
# that validated best of four runs; the network it made is not shipped
# (resources/retouchmodels/README.md has its figures).
HAZE_FINE_TUNE = Task("dehaze", crop=128, batch=8, steps=600, lr=1e-3, frame=64)


def random_crop(photo, size, rng):
    h, w = photo.shape[:2]
    if h < size or w < size:
        photo = np.pad(photo, ((0, max(0, size - h)), (0, max(0, size - w)), (0, 0)), mode="reflect")
        h, w = photo.shape[:2]
    y = int(rng.integers(0, h - size + 1))
    x = int(rng.integers(0, w - size + 1))
    crop = photo[y:y + size, x:x + size]
    if rng.random() < 0.5:
        crop = crop[:, ::-1]
    return np.ascontiguousarray(crop)


def make_batch(task, photos, rng, scale_choices):
    import torch
    inputs, targets = [], []
    for _ in range(task.batch):
        photo = photos[int(rng.integers(0, len(photos)))]
        scale = scale_choices[int(rng.integers(0, len(scale_choices)))]
        clean = random_crop(photo[scale], task.crop, rng)
        inputs.append(task.degrade(clean, rng))
        targets.append(clean)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    y = torch.from_numpy(np.stack(targets).transpose(0, 3, 1, 2).copy())
    return x, y


def haze_batch(task, photos, rng, scale_choices):
    """Hazy crops in their black frame, the clean crops (black in the frame)
    and each crop's airlight (batch x 3 x 1 x 1)."""
    import torch
    f = task.frame
    inputs, targets, lights = [], [], []
    for _ in range(task.batch):
        photo = photos[int(rng.integers(0, len(photos)))]
        src = photo[scale_choices[int(rng.integers(0, len(scale_choices)))]]
        clean = zoomed_crop(src, task.crop, rng) if rng.random() < 0.3 else random_crop(src, task.crop, rng)
        hazy, airlight = training_haze(clean, rng)
        hazy = np.pad(hazy, ((f, f), (f, f), (0, 0)))
        clean = np.pad(clean, ((f, f), (f, f), (0, 0)))
        if rng.random() < 0.5:
            hazy, clean = hazy[:, ::-1], clean[:, ::-1]
        if rng.random() < 0.5:
            hazy, clean = hazy[::-1], clean[::-1]
        inputs.append(np.ascontiguousarray(hazy))
        targets.append(np.ascontiguousarray(clean))
        lights.append(airlight)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    y = torch.from_numpy(np.stack(targets).transpose(0, 3, 1, 2).copy())
    a = torch.from_numpy(np.stack(lights).astype(np.float32)).view(-1, 3, 1, 1)
    return x, y, a


def haze_loss(net, task, x, y, airlight):
    """Charbonnier over the photo (not its frame), bright clean regions
    counting up to four times: a white wall or a pale sky that the network
    takes for dense haze is darkened by the gain times the error of the haze
    colour, the dehazer's commonest fault. The haze colour itself is
    supervised as well (it is known for every crop), which steadies it."""
    import torch
    out, a = net.solve(x)
    f = task.frame
    err = (out - y)[:, :, f:-f, f:-f]
    clean = y[:, :, f:-f, f:-f]
    weight = 1.0 + 3.0 * torch.clamp((clean.mean(dim=1, keepdim=True) - 0.6) / 0.3, 0.0, 1.0)
    image = (torch.sqrt(err * err + 1e-6) * weight).mean() / weight.mean()
    return image + HAZE_LIGHT_WEIGHT * torch.abs(a - airlight).mean()


# Haze settings the dehazer is chosen by, on validation crops of training
# photos that it does not train on: name, beta, airlight (RGB); thin under a
# bluish sky, the middle with a grey haze, dense and bright, a warm smog.
HAZE_VALIDATION_SETTINGS = [
    ("thin", 1.0, (0.70, 0.76, 0.82)),
    ("grey", 1.4, (0.85, 0.85, 0.85)),
    ("dense", 2.0, (0.90, 0.92, 0.95)),
    ("warm", 1.2, (0.86, 0.80, 0.70)),
]


def haze_validation_set(task, photos, crop=128):
    """Fixed validation inputs: from each photo at full and half size a
    centre crop and a crop at a fixed random place, hazed at each setting of
    HAZE_VALIDATION_SETTINGS and framed as in training. A list of (setting,
    hazy, clean) batches."""
    import torch
    rng = np.random.default_rng(31)
    f = task.frame
    cleans = []
    for photo in photos:
        for level in pyramid(photo):
            h, w = level.shape[:2]
            y, x = max(0, (h - crop) // 2), max(0, (w - crop) // 2)
            cleans.append(random_crop(level[y:y + crop, x:x + crop], crop, rng))
            cleans.append(random_crop(level, crop, rng))
    sets = []
    for name, beta, airlight in HAZE_VALIDATION_SETTINGS:
        hazy = [np.pad(haze(c, rng, beta=beta, airlight=airlight), ((f, f), (f, f), (0, 0))) for c in cleans]
        clean = [np.pad(c, ((f, f), (f, f), (0, 0))) for c in cleans]
        sets.append((name, torch.from_numpy(np.stack(hazy).transpose(0, 3, 1, 2).copy()),
                     torch.from_numpy(np.stack(clean).transpose(0, 3, 1, 2).copy())))
    return sets


def haze_validation(net, task, sets):
    """Each setting's mean PSNR (8-bit output, the photo without its frame)
    and the mean over the settings."""
    import torch
    f = task.frame
    scores = {}
    with torch.no_grad():
        for name, x, y in sets:
            out = torch.round(torch.clamp(net(x), 0.0, 1.0) * 255.0) / 255.0
            err = ((out - y)[:, :, f:-f, f:-f] ** 2).mean(dim=(1, 2, 3))
            scores[name] = float((10.0 * torch.log10(1.0 / torch.clamp(err, min=1e-10))).mean())
    return sum(scores.values()) / len(scores), scores


# The weight of the haze colour's error (its mean absolute error, in the same
# units as the image's) in the dehazer's loss.
HAZE_LIGHT_WEIGHT = 1.5


def pyramid(photo):
    """The photo at full size and at half size (area average), so crops see
    both fine and coarse detail."""
    h, w = photo.shape[:2]
    half = photo[:h // 2 * 2, :w // 2 * 2].reshape(h // 2, 2, w // 2, 2, 3).mean(axis=(1, 3))
    return [photo, half.astype(np.float32)]


def train(name, photos, out_dir, steps=None, threads=2, log=print, exposure_photos=(), validation=None,
          start_from=None, lr=None, design="shipped", stages=("exposure", "refinement")):
    import torch
    torch.manual_seed(1234)
    torch.set_num_threads(threads)
    if name == "lowlight":
        return train_lowlight(photos, out_dir, steps, log, exposure_photos, design, validation, stages)
    rng = np.random.default_rng({"denoise": 11, "lowlight": 12, "dehaze": 13}[name])
    task = TASKS[name]
    net = build_networks()[name]()
    if start_from:
        # A second pass from a network this script wrote, in the runner's own
        # frame (see HAZE_FINE_TUNE).
        task = HAZE_FINE_TUNE
        rng = np.random.default_rng(14)
        load_onnx_weights(net, start_from)
        log(f"{name}: from {start_from}", flush=True)
    steps = steps or task.steps
    lr = lr or task.lr
    opt = torch.optim.Adam(net.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=steps, pct_start=0.1)
    pyramids = [pyramid(p) for p in photos]
    # The denoiser learns on full-size crops only: noise is added after any
    # scaling in a camera.
    scales = [0] if name == "denoise" else [0, 1]
    weight = None
    if name == "denoise":
        # The filters run over the photo's edge in the outermost pixels: they
        # count three times, or they stay noisier than the rest and a flat
        # photo's corners move.
        weight = torch.ones(1, 1, task.crop, task.crop)
        for edge in (np.s_[:3, :], np.s_[-3:, :], np.s_[:, :3], np.s_[:, -3:]):
            weight[(0, 0) + edge] = 3.0
    # The dehazer is chosen among its states every `every` steps over the
    # last two thirds of the schedule by its mean PSNR on the validation photos.
    sets = haze_validation_set(task, validation) if validation else None
    every = max(1, steps // 12)
    best = None
    if sets and start_from:
        # The network it starts from is a candidate as well.
        mean, scores = haze_validation(net, task, sets)
        log(f"{name}: start validation {mean:.3f} dB ("
            + ", ".join(f"{k} {v:.2f}" for k, v in scores.items()) + ")", flush=True)
        best = (mean, 0, {k: v.clone() for k, v in net.state_dict().items()})
    start = time.time()
    running = 0.0
    for step in range(steps):
        if name == "dehaze":
            loss = haze_loss(net, task, *haze_batch(task, pyramids, rng, scales))
        else:
            x, y = make_batch(task, pyramids, rng, scales)
            err = net(x) - y
            if weight is not None:
                err = err * weight
            loss = torch.sqrt(err * err + 1e-6).mean()
        running = take_step(opt, sched, loss, running, step)
        if step % 100 == 0 or step == steps - 1:
            log(f"{name}: step {step + 1}/{steps} loss {running:.5f} ({time.time() - start:.0f} s)", flush=True)
        if sets and ((start_from or step + 1 >= steps // 3) and (step + 1) % every == 0 or step == steps - 1):
            mean, scores = haze_validation(net, task, sets)
            log(f"{name}: step {step + 1} validation {mean:.3f} dB ("
                + ", ".join(f"{k} {v:.2f}" for k, v in scores.items()) + ")", flush=True)
            if best is None or mean > best[0]:
                best = (mean, step + 1, {k: v.clone() for k, v in net.state_dict().items()})
    if best is not None:
        net.load_state_dict(best[2])
        log(f"{name}: chosen the state after step {best[1]} ({best[0]:.3f} dB on validation)", flush=True)
    net.eval()
    path = os.path.join(out_dir, OUTPUT_NAMES[name])
    export(net, path)
    return net, path


def load_onnx_weights(net, path):
    """The layers of a network this script wrote before (its ONNX file) put
    into `net`; every learnt layer must be there, with its shape."""
    import onnx
    import torch
    from onnx import numpy_helper
    stored = {i.name: numpy_helper.to_array(i) for i in onnx.load(path).graph.initializer}
    state = net.state_dict()
    for name, _ in net.named_parameters():
        if name not in stored:
            raise SystemExit(f"{path}: no layer {name} (not a network of this kind)")
        if tuple(stored[name].shape) != tuple(state[name].shape):
            raise SystemExit(f"{path}: {name} has the shape {stored[name].shape}, not {tuple(state[name].shape)}")
        state[name] = torch.from_numpy(stored[name].copy())
    net.load_state_dict(state)
    return net


def take_step(opt, sched, loss, running, step):
    """One optimiser and schedule step on the loss; the running mean of the
    loss for the log."""
    opt.zero_grad()
    loss.backward()
    opt.step()
    sched.step()
    return 0.98 * running + 0.02 * float(loss) if step else float(loss)


def random_lowlight_exposure(rng):
    """An under-exposure (EV, a little beyond the -1.5 to -4 the tests use)
    and sensor noise as darken() takes them."""
    return (rng.uniform(-4.25, -1.25), rng.uniform(0.0005, 0.003), rng.uniform(0.001, 0.006))


def lowlight_views(photos, rng, batch):
    """What the exposure estimator learns on: views of whole photos as the
    runner passes them (most or all of a photo, 144 to 384 pixels a side,
    black padding on the bottom and right to the next multiple of 12), with
    a slightly changed white balance, darkened; and each view's true gain
    (the inverse of the darkening in linear light)."""
    from PIL import Image
    import torch
    h = int(rng.integers(12, 33)) * 12
    w = int(rng.integers(12, 33)) * 12
    pad_y, pad_x = int(rng.integers(1, 13)), int(rng.integers(1, 13))
    inputs, gains, whites = [], [], []
    for _ in range(batch):
        photo = photos[int(rng.integers(0, len(photos)))][0]
        ph, pw = photo.shape[:2]
        ch, cw = int(ph * rng.uniform(0.45, 1.0)), int(pw * rng.uniform(0.45, 1.0))
        y, x = int(rng.integers(0, ph - ch + 1)), int(rng.integers(0, pw - cw + 1))
        crop = np.round(photo[y:y + ch, x:x + cw] * 255).astype(np.uint8)
        view = np.asarray(Image.fromarray(crop).resize((w - pad_x, h - pad_y), Image.BILINEAR), np.float32) / 255.0
        if rng.random() < 0.5:
            view = view[:, ::-1]
        whites.append(float((view.min(axis=2) > 0.9).mean()))
        balance = np.exp(rng.uniform(-0.1, 0.1, 3)).astype(np.float32)
        view = linear_to_srgb(srgb_to_linear(view) * balance / balance.max())
        ev, read, shot = random_lowlight_exposure(rng)
        padded = np.zeros((h, w, 3), np.float32)
        padded[:h - pad_y, :w - pad_x] = darken(view, ev, rng, read_noise=read, shot=shot)
        inputs.append(padded)
        gains.append(2.0 ** -ev)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    return (x, torch.tensor(gains, dtype=torch.float32).reshape(-1, 1, 1, 1),
            torch.tensor(whites, dtype=torch.float32).reshape(-1, 1, 1, 1))


def train_lowlight(photos, out_dir, steps, log, exposure_photos=(), design="shipped", validation=None,
                   stages=("exposure", "refinement")):
    """The exposure estimator on whole views of `photos` and `exposure_photos`
    against the true gain (least squares on its logarithm), then the
    full-size refinement on crops of `photos` lifted by their true gain,
    against the clean crop. The desktop backgrounds teach the exposure only:
    their smooth, much processed surfaces taught the refinement to smooth more
    (2.0 to 2.6 dB lower on the astronaut). `design` names the network's
    layers and losses in LOWLIGHT_DESIGNS; with `validation` (photos left out
    of the training) the trained network's figures on them are printed;
    `stages` may leave one stage out (to compare designs of the other)."""
    import torch
    rng = np.random.default_rng(12)
    task = TASKS["lowlight"]
    steps = steps or task.steps
    plan = LOWLIGHT_DESIGNS[design]
    net = lowlight_network(plan)
    pyramids = [pyramid(p) for p in photos]
    views = pyramids + [pyramid(p) for p in exposure_photos]
    estimator = [p for n, p in net.named_parameters() if n[:1] == "f" or n.startswith("hist")]
    refinement = [p for n, p in net.named_parameters() if n.startswith("r")]
    start = time.time()
    for stage, params in (("exposure", estimator), ("refinement", refinement)):
        if stage not in stages:
            continue
        opt = torch.optim.AdamW(params, lr=task.lr, weight_decay=1e-4 if stage == "exposure" else 0.0)
        sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=task.lr, total_steps=steps, pct_start=0.1)
        running = 0.0
        if stage == "refinement":
            rng = np.random.default_rng(21)
        for step in range(steps):
            if stage == "exposure":
                x, truth, white = lowlight_views(views, rng, 16)
                err = torch.log2(net.gain(net_linear(x))[:, :1]) - torch.log2(truth)
                if plan["white_weight"]:
                    # Views with white in them (2 % of the view or more at the
                    # full weight) count more: their exposure can be told.
                    weight = 1.0 + plan["white_weight"] * torch.clamp(white / 0.02, max=1.0)
                    loss = (weight * err * err).mean() / weight.mean()
                else:
                    loss = (err * err).mean()
            else:
                x, y, truth = lowlight_crops(task, pyramids, rng)
                if plan["pad"]:
                    # Black rows and columns on the bottom and right, as the
                    # runner adds; the loss counts only the photo.
                    below, right = (int(v) for v in rng.integers(1, 13, 2))
                    x = torch.nn.functional.pad(x, (0, right, 0, below))
                    loss = lowlight_loss(net(x, truth)[:, :, :task.crop, :task.crop] - y, y, plan)
                else:
                    loss = lowlight_loss(net(x, truth) - y, y, plan)
            running = take_step(opt, sched, loss, running, step)
            if step % 100 == 0 or step == steps - 1:
                log(f"lowlight {stage}: step {step + 1}/{steps} loss {running:.5f} ({time.time() - start:.0f} s)",
                    flush=True)
    net.eval()
    if validation:
        lowlight_validation(net, lowlight_validation_set(validation), log)
    path = os.path.join(out_dir, OUTPUT_NAMES["lowlight"])
    export(net, path)
    return net, path


# Designs of the low-light network: the refinement's layers (`dilations`:
# the dilation of each 16-channel layer after the first; `box`: a window of
# that many pixels a side over which the dark photo's mean in linear light is
# given to it, with `spread_box` the root of the mean square as well and with
# `zeros` the share of black pixels), the weights of its loss's terms
# (Charbonnier, squared error, the crop's channel means and, with `dark`, the
# channel means over the shadows, or with `shadow_sum` their share of the
# crop's means), `pad` for the runner's black rows and columns on its crops;
# the exposure estimator's highest white level (`level`), its noise figure
# (`noise`), a white point from 1/12 size (`white12`) and how much more the
# views with white in them weigh (`white_weight`). "shipped" made
# resources/retouchmodels/lowlight_12_12_cv.onnx; the others were tried and
# are not shipped (resources/retouchmodels/README.md has their figures).
LOWLIGHT_SHIPPED = dict(dilations=(2,), charbonnier=1.0, l2=0.0, means=1.0, shadow=0.0, dark=0.25, shadow_sum=False,
                        box=0, spread_box=False, zeros=False, pad=False, level=1.0, noise=False, white12=False,
                        white_weight=0.0)


def lowlight_design(**changes):
    plan = dict(LOWLIGHT_SHIPPED)
    plan.update(changes)
    return plan


LOWLIGHT_DESIGNS = {
    "shipped": LOWLIGHT_SHIPPED,
    # The two stages chosen below together, trained on every photo and
    # looked at on the held-out photos once.
    "box31z-whiteweight": lowlight_design(l2=10.0, dark=0.1, box=31, zeros=True, pad=True, level=1.25,
                                          white_weight=4.0),
    # The refinement, trained alone (--stage refinement) and measured at the true gain.
    "l2": lowlight_design(l2=10.0),
    "l2only": lowlight_design(charbonnier=0.0, l2=10.0),
    "shadow": lowlight_design(shadow=1.0),
    "l2-shadow": lowlight_design(l2=10.0, shadow=4.0, dark=0.1, pad=True),
    "l2-shadowsum": lowlight_design(l2=10.0, shadow=10.0, dark=0.1, pad=True, shadow_sum=True),
    "wide-l2": lowlight_design(dilations=(2, 4), l2=10.0),
    "box15-l2": lowlight_design(l2=10.0, box=15, pad=True),
    "box31-l2": lowlight_design(l2=10.0, box=31, pad=True),
    "box15sq-l2": lowlight_design(l2=10.0, box=15, pad=True, spread_box=True),
    "box31sq-l2-shadow": lowlight_design(l2=10.0, shadow=4.0, dark=0.1, box=31, pad=True, spread_box=True),
    "box31z-l2": lowlight_design(l2=10.0, dark=0.1, box=31, pad=True, zeros=True),
    "box31z-l2-shadowsum": lowlight_design(l2=10.0, shadow=10.0, dark=0.1, box=31, pad=True, zeros=True,
                                           shadow_sum=True),
    "box31zsq-l2": lowlight_design(l2=10.0, dark=0.1, box=31, pad=True, zeros=True, spread_box=True),
    "box63z-l2": lowlight_design(l2=10.0, dark=0.1, box=63, pad=True, zeros=True),
    # The exposure estimator, trained alone (--stage exposure).
    "level-noise": lowlight_design(level=1.25, noise=True),
    "level-white12": lowlight_design(level=1.25, white12=True),
    "level-whiteweight": lowlight_design(level=1.25, white_weight=4.0),
}


def lowlight_network(plan):
    """A low-light network of the design `plan` (see LOWLIGHT_DESIGNS)."""
    keys = ("dilations", "level", "noise", "box", "spread_box", "white12", "zeros")
    return build_networks()["lowlight"](**{k: plan[k] for k in keys})


def lowlight_loss(err, clean, plan):
    """The refinement's loss on the error `err` against the `clean` crops."""
    import torch
    loss = plan["charbonnier"] * torch.sqrt(err * err + 1e-6).mean()
    if plan["l2"]:
        loss = loss + plan["l2"] * (err * err).mean()
    # No cast: the crop's channel means as well.
    loss = loss + plan["means"] * err.mean(dim=(2, 3)).abs().mean()
    if plan["shadow"]:
        # The deep shadows' noise is clipped at black, which lifts their mean.
        dark = (clean.max(dim=1, keepdim=True)[0] < plan["dark"]).float()
        if plan["shadow_sum"]:
            # Their share of the crop's channel means.
            loss = loss + plan["shadow"] * (err * dark).mean(dim=(2, 3)).abs().mean()
        else:
            share = dark.sum(dim=(2, 3))
            shadow = (err * dark).sum(dim=(2, 3)) / (share + 1.0)
            loss = loss + plan["shadow"] * (shadow.abs() * (share > 0).float()).mean()
    return loss


# Training photos the low-light network leaves out with --validate: white in
# them (a white point to find) and deep shadows (noise clipped at black).
LOWLIGHT_VALIDATION = ("building.jpg", "butterfly.jpg", "grace_hopper.jpg", "pca_test1.jpg", "227943776_1.jpg")
LOWLIGHT_VALIDATION_EXPOSURES = (-1.5, -2.75, -4.0)


def lowlight_validation_set(photos, side=256):
    """From each photo at full and half size the 256 x 256 window with most
    white and deep shadow together (the shares of pixels whose least channel
    is above 0.85 and whose brightest is under 0.1), darkened as the tests'
    fixtures are (default sensor noise, fixed seeds). A list of (name, EV,
    dark, clean)."""
    cases = []
    for index, photo in enumerate(photos):
        for level, image in enumerate(pyramid(photo)):
            h, w = image.shape[:2]
            if min(h, w) < side:
                continue
            white = (image.min(axis=2) > 0.85).astype(np.float32)
            shadow = (image.max(axis=2) < 0.1).astype(np.float32)
            best, where = -1.0, (0, 0)
            for y in range(0, h - side + 1, 16):
                for x in range(0, w - side + 1, 16):
                    score = white[y:y + side, x:x + side].mean() * shadow[y:y + side, x:x + side].mean()
                    if score > best:
                        best, where = score, (y, x)
            clean = quantize(image[where[0]:where[0] + side, where[1]:where[1] + side])
            rng = np.random.default_rng(300 + 2 * index + level)
            for ev in LOWLIGHT_VALIDATION_EXPOSURES:
                cases.append((f"{index}{'ab'[level]}", ev, darken(clean, ev, rng), clean))
    return cases


def lowlight_validation(net, cases, log=print, label="validation"):
    """The network on the validation cases as the runner feeds it (sides
    padded on the bottom and right to the next multiple of 12, the output
    rounded to 8 bits), with its own exposure guess and with the true gain:
    PSNR against the clean crop, the margin over a gamma 2.2 lift, how far
    the channel means lie from the clean crop's (8-bit levels) and the
    colour balance alone. Returns the summary figures."""
    import torch
    rows = []
    with torch.no_grad():
        for name, ev, dark, clean in cases:
            h, w = dark.shape[:2]
            padded = np.zeros((h + 12 - h % 12, w + 12 - w % 12, 3), np.float32)
            padded[:h, :w] = dark
            x = torch.from_numpy(padded.transpose(2, 0, 1)[None].copy())
            guess = float(net.gain(net_linear(x))[0, 0])
            gamma = np.round(np.power(dark, 1.0 / 2.2) * 255.0) / 255.0
            row = [name, ev, np.log2(guess), psnr(gamma, clean)]
            for gain in (None, torch.tensor([[[[2.0 ** -ev]]]])):
                out = net(x, gain)[0].numpy().transpose(1, 2, 0)[:h, :w]
                out = np.round(np.clip(out, 0.0, 1.0) * 255.0) / 255.0
                off = (out.mean(axis=(0, 1)) - clean.mean(axis=(0, 1))) * 255.0
                row += [psnr(out, clean), off, np.abs(off - off.mean()).max()]
            rows.append(row)
    log(f"{label:10s}  EV     guess   PSNR   gamma  | means off R G B (balance) | at the true gain: PSNR, means off")
    for name, ev, guess, gamma, p, off, bal, pt, offt, balt in rows:
        log(f"  {name:9s} {ev:+5.2f}  {-guess:+5.2f}  {p:6.2f} {gamma:6.2f}  | {off[0]:+5.1f} {off[1]:+5.1f} "
            f"{off[2]:+5.1f} ({bal:.1f}) | {pt:6.2f}  {offt[0]:+5.1f} {offt[1]:+5.1f} {offt[2]:+5.1f}")
    worst = [np.abs(r[5]).max() for r in rows]
    worst_true = [np.abs(r[8]).max() for r in rows]
    summary = dict(psnr=float(np.mean([r[4] for r in rows])), margin=float(min(r[4] - r[3] for r in rows)),
                   means=float(np.mean(worst)), within=sum(v <= 3.0 for v in worst),
                   ev_off=float(np.sqrt(np.mean([(r[2] + r[1]) ** 2 for r in rows]))),
                   psnr_true=float(np.mean([r[7] for r in rows])), means_true=float(np.mean(worst_true)),
                   within_true=sum(v <= 3.0 for v in worst_true))
    log(f"{label}: PSNR {summary['psnr']:.2f} dB (least margin over the gamma lift {summary['margin']:.2f}), "
        f"means off {summary['means']:.2f} ({summary['within']} of {len(rows)} within 3), guess off "
        f"{summary['ev_off']:.3f} EV rms; at the true gain {summary['psnr_true']:.2f} dB, means off "
        f"{summary['means_true']:.2f} ({summary['within_true']} within 3)")
    return summary


def psnr(a, b):
    return float(10.0 * np.log10(1.0 / max(float(np.mean((a - b) ** 2)), 1e-12)))


def net_linear(x):
    import torch
    return torch.from_numpy(srgb_to_linear(x.numpy()))


def lowlight_crops(task, photos, rng):
    """Crops (full or half size) darkened, their clean originals and true
    gains."""
    import torch
    inputs, targets, gains = [], [], []
    for _ in range(task.batch):
        photo = photos[int(rng.integers(0, len(photos)))]
        clean = random_crop(photo[int(rng.integers(0, 2))], task.crop, rng)
        ev, read, shot = random_lowlight_exposure(rng)
        inputs.append(darken(clean, ev, rng, read_noise=read, shot=shot))
        targets.append(clean)
        gains.append(2.0 ** -ev)
    x = torch.from_numpy(np.stack(inputs).transpose(0, 3, 1, 2).copy())
    y = torch.from_numpy(np.stack(targets).transpose(0, 3, 1, 2).copy())
    return x, y, torch.tensor(gains, dtype=torch.float32).reshape(-1, 1, 1, 1)


def export(net, path):
    import torch
    sample = torch.rand(1, 3, 96, 96, generator=torch.Generator().manual_seed(0))
    with torch.no_grad():
        torch.onnx.export(net, sample, path, opset_version=11, input_names=["image"], output_names=["result"],
                          dynamic_axes={"image": {2: "height", 3: "width"}, "result": {2: "height", 3: "width"}},
                          do_constant_folding=True)


def check_with_opencv(net, path, log=print):
    """The exported file through OpenCV's dnn against the trained network, on
    a size that is a multiple of 12 but not of 8."""
    try:
        import cv2
    except ImportError:
        log("(python3-opencv not installed: the export is not checked here)")
        return
    import torch
    x = torch.rand(1, 3, 84, 108, generator=torch.Generator().manual_seed(1))
    with torch.no_grad():
        ref = net(x).numpy()
    dnn = cv2.dnn.readNetFromONNX(path)
    dnn.setInput(x.numpy())
    got = dnn.forward()
    diff = float(np.abs(got - ref).max())
    log(f"{os.path.basename(path)}: OpenCV dnn differs from the trained network by at most {diff:.2e}")
    if diff > 1e-3:
        raise SystemExit(f"{path}: OpenCV reads the network differently ({diff})")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "resources", "retouchmodels"))
    parser.add_argument("--only", choices=sorted(TASKS), action="append")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--smoke", action="store_true", help="a few steps of each loop (tests)")
    parser.add_argument("--photos", help="train on every PNG/JPEG in this folder instead (with --smoke)")
    parser.add_argument("--from", dest="start_from", metavar="ONNX",
                        help="dehaze only: a second pass in the runner's frame from this file's layers")
    parser.add_argument("--steps", type=int, help="steps instead of the network's own number")
    parser.add_argument("--lr", type=float, help="peak learning rate instead of the network's own (not lowlight)")
    parser.add_argument("--design", choices=sorted(LOWLIGHT_DESIGNS), default="shipped",
                        help="lowlight only: the network's design (LOWLIGHT_DESIGNS)")
    parser.add_argument("--validate", action="store_true",
                        help="lowlight only: leave LOWLIGHT_VALIDATION out of the training and print its figures")
    parser.add_argument("--stage", choices=("exposure", "refinement"),
                        help="lowlight only: train this stage alone, the other as initialised (to compare designs)")
    args = parser.parse_args()
    if (args.validate or args.stage or args.design != "shipped") and args.only != ["lowlight"]:
        raise SystemExit("--design, --validate and --stage go with --only lowlight")
    if args.start_from and args.only != ["dehaze"]:
        raise SystemExit("--from goes with --only dehaze")
    if args.start_from and not os.path.isfile(args.start_from):
        raise SystemExit(f"--from {args.start_from}: no such file")

    if args.photos:
        names = sorted(f for f in os.listdir(args.photos) if f.lower().endswith((".png", ".jpg", ".jpeg")))
        paths = [os.path.join(args.photos, f) for f in names]
    else:
        paths = HAZE_TRAINING_PHOTOS
    if not args.smoke and any(os.path.basename(p) in HELD_OUT for p in paths):
        raise SystemExit("a held-out photo is among the training photos")
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        raise SystemExit("missing photos (install opencv-doc python3-skimage python-matplotlib-data): "
                         + " ".join(missing))
    loaded = {p: load_rgb(p) for p in paths}
    if not loaded:
        raise SystemExit("no photos")
    networks = args.only or ["denoise", "lowlight", "dehaze"]
    extra, backgrounds = [], []
    if "lowlight" in networks and not args.photos:
        chosen = LOWLIGHT_EXTRA_PHOTOS + LOWLIGHT_BACKGROUND_PHOTOS
        if any(os.path.basename(p) in HELD_OUT for p in chosen):
            raise SystemExit("a held-out photo is among the low-light training photos")
        missing = [p for p in chosen if not os.path.exists(p)]
        if missing:
            raise SystemExit("missing photos (install opencv-doc lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 "
                             "mate-backgrounds): " + " ".join(missing))
        loaded.update({p: load_rgb(p) for p in LOWLIGHT_EXTRA_PHOTOS})
        extra = LOWLIGHT_EXTRA_PHOTOS
        backgrounds = [load_rgb(p, 1280) for p in LOWLIGHT_BACKGROUND_PHOTOS]
    os.makedirs(args.out, exist_ok=True)
    for name in networks:
        chosen = paths if args.photos or name == "dehaze" else TRAINING_PHOTOS
        validation = None
        if name == "dehaze":
            # The last photo validates in a smoke run (and trains as well).
            validation = chosen[-1:] if args.photos else [p for p in chosen if os.path.basename(p) in HAZE_VALIDATION]
            chosen = chosen if args.photos else [p for p in chosen if p not in validation]
            validation = [loaded[p] for p in validation]
        if name == "lowlight":
            chosen = chosen + extra
            if args.validate:
                # The last photo validates in a smoke run (and trains as well).
                validation = chosen[-1:] if args.photos else [
                    p for p in chosen if os.path.basename(p) in LOWLIGHT_VALIDATION]
                chosen = chosen if args.photos else [p for p in chosen if p not in validation]
                validation = [loaded[p] for p in validation]
        photos = [loaded[p] for p in chosen]
        net, path = train(name, photos, args.out, steps=3 if args.smoke else args.steps, threads=args.threads,
                          exposure_photos=backgrounds if name == "lowlight" else (), validation=validation,
                          start_from=args.start_from, lr=args.lr, design=args.design,
                          stages=(args.stage,) if args.stage else ("exposure", "refinement"))
        check_with_opencv(net, path)
        print(f"wrote {path} ({os.path.getsize(path)} bytes)")


if __name__ == "__main__":
    sys.exit(main())
