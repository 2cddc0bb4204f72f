// The main screens in Simplified Chinese, light and dark.
import { tour } from "./screen_tour.mjs";

tour("zh-Hans");
