import { createApp } from "vue";
import "./theme/theme.css";
import App from "./shell/App.vue";

createApp(App).mount("#app");
